// Where the root and the project shell mount the screens of the other subsystems.
// Each slot renders nothing until its screen is built and imported here.

import { AnalysisTab, DetectionModePanel } from '../analysis';
import { ContextTab } from '../context';
import { DocumentsTab } from '../documents/screen';
import { installProjectJournal } from '../projects/journal';
import { TrainingTab } from '../training';
import type { ProjectTab } from './store/types';

// From here on every save logs what changed and rewrites CONTEXTO.md.
installProjectJournal();

export { MenuBar } from '../menu';

export { LoginScreen } from '../account/login';

export { ProjectsScreen } from '../projects/screen';

export { SettingsScreen } from '../settings';

export { DonationHost } from '../donation';

export { UpdateHost } from '../update';

export { ProjectDialog } from '../projects/screen';

export function ProjectTabScreen({ tab }: { tab: ProjectTab }) {
  if (tab === 'training') return <TrainingTab />;
  if (tab === 'analysis') return <AnalysisTab />;
  if (tab === 'documents') return <DocumentsTab />;
  if (tab === 'context') return <ContextTab />;
  // The prompt tab holds the detection settings until its editor is built.
  if (tab === 'prompt') return <div style={{ maxWidth: 560 }}><DetectionModePanel /></div>;
  return null;
}
