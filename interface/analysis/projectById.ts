// Work that outlives a screen (a copied picture, a prompt test) belongs to the project it
// started in. The user may have opened another one meanwhile: then the change goes to that
// project's record on disk, and to the open copy too if it was opened again in between.

import type { Project } from '../projects/types';
import type { AppState } from '../ground/store/types';

/** Applies `transform` to the project with that id wherever it is now; answers whether it was open. */
export async function updateProjectById(get: () => AppState, projectId: string, transform: (p: Project) => Project): Promise<boolean> {
  if (get().project?.id === projectId) {
    get().updateProject(transform);
    return true;
  }
  await get().changeSavedProject(projectId, transform);
  if (get().project?.id === projectId) get().updateProject(transform);
  return false;
}
