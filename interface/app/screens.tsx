// Where the root and the project shell mount the screens of the other subsystems.
// Each slot renders nothing until its screen is built and imported here.

import { AnalysisTab, PromptTab } from '../analysis';
import { ContextTab } from '../context';
import { DocumentsTab } from '../documents/screen';
import { ResultsTab } from '../results';
import { TrainingTab } from '../training';
import type { ProjectTab } from '../ground/store/types';
import { ScreenBoundary } from './ScreenBoundary';
import { useAppStore } from './store';

export { MenuBar } from '../menu';

export { LoginScreen } from '../account/login';

export { ProjectsScreen } from '../projects/screen';

export { SettingsScreen } from '../settings';

export { DonationHost } from '../donation';

export { UpdateHost } from '../update';

export { ProjectDialog } from '../projects/screen';

function TabScreen({ tab }: { tab: ProjectTab }) {
  if (tab === 'training') return <TrainingTab />;
  if (tab === 'analysis') return <AnalysisTab />;
  if (tab === 'results') return <ResultsTab />;
  if (tab === 'documents') return <DocumentsTab />;
  if (tab === 'context') return <ContextTab />;
  if (tab === 'prompt') return <PromptTab />;
  return null;
}

/** The way out of a screen that failed: the projects list, which reads no project. */
export const TO_PROJECTS = { label: 'Volver a los proyectos', run: () => useAppStore.getState().go({ kind: 'projects' }) };

export function ProjectTabScreen({ tab }: { tab: ProjectTab }) {
  const projectId = useAppStore((s) => s.project?.id);
  return (
    <ScreenBoundary key={tab} resetOn={projectId} leave={TO_PROJECTS}>
      <TabScreen tab={tab} />
    </ScreenBoundary>
  );
}
