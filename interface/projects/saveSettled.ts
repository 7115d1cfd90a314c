import type { AppState } from '../ground/store/types';

/**
 * Saves at once; true when what is in memory is on disk. A file that a change drops is
 * removed only then, so a refused or failed save never leaves a saved record without it.
 */
export async function saveSettled(get: () => AppState): Promise<boolean> {
  await get().saveNow();
  return get().save.status === 'saved';
}
