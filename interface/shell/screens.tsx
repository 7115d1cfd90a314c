// Where the root and the project shell mount the screens of the other subsystems.
// Each slot renders nothing until its screen is built and imported here.

import type { ProjectTab } from './store/types';

export function MenuBar() {
  return null;
}

export { LoginScreen } from '../account/login';

export { ProjectsScreen } from '../projects/screen';

export { SettingsScreen } from '../settings';

export function DonationHost() {
  return null;
}

export function UpdateHost() {
  return null;
}

export { ProjectDialog } from '../projects/screen';

export function ProjectTabScreen(_props: { tab: ProjectTab }) {
  return null;
}
