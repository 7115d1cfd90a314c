export { ProjectDialog } from './ProjectDialog';
export { ProjectsScreen } from './ProjectsScreen';
