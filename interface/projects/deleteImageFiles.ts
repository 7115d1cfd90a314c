import { useAppStore } from '../ground/store';
import { evictImageUrl } from '../images/imageCache';
import { storageApi } from './storageApi';

export async function deleteImageFiles(projectId: string, imageIds: readonly string[]): Promise<void> {
  const root = useAppStore.getState().settings.projectsDir;
  for (const id of imageIds) {
    evictImageUrl(projectId, id);
    try {
      await storageApi.deleteImage(root, projectId, id);
    } catch {
      // A file that cannot be removed only wastes space; the record is gone either way.
    }
  }
}
