import { useAppStore } from '../ground/store';
import { evictImageUrl } from '../images/imageCache';
import { storageApi } from './storageApi';

/** `root` is the projects folder the files were written into, the current one unless given. */
export async function deleteImageFiles(
  projectId: string,
  imageIds: readonly string[],
  root = useAppStore.getState().settings.projectsDir,
): Promise<void> {
  for (const id of imageIds) {
    evictImageUrl(projectId, id);
    try {
      await storageApi.deleteImage(root, projectId, id);
    } catch {
      // A file that cannot be removed only wastes space; the record is gone either way.
    }
  }
}
