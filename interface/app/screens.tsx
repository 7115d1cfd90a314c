// Where the root and the project shell mount the screens of the other subsystems.
// Each slot renders nothing until its screen is built and imported here.

import { AnalysisTab, PromptTab } from '../analysis';
import { ContextTab } from '../context';
import { DocumentsTab } from '../documents/screen';
import { ResultsTab } from '../results';
import { TrainingTab } from '../training';
import type { ProjectTab } from '../ground/store/types';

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
  if (tab === 'results') return <ResultsTab />;
  if (tab === 'documents') return <DocumentsTab />;
  if (tab === 'context') return <ContextTab />;
  if (tab === 'prompt') return <PromptTab />;
  return null;
}
