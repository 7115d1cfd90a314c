import type { AppState } from '../ground/store/types';
import type { Project } from './types';

/** What `deleteOnceSaved` needs of the store: the state, and word of every change. */
export interface StoreAccess {
  getState: () => AppState;
  subscribe: (listener: (state: AppState) => void) => () => void;
}

type Verdict = 'delete' | 'keep' | 'wait';

function verdict(state: AppState, projectId: string, names: (project: Project) => boolean): Verdict {
  const open = state.project;
  // Named again (the version on disk taken back after a refusal), or left before a save
  // without them: the files may belong to a record, and stay.
  if (!open || open.id !== projectId || names(open)) return 'keep';
  return state.save.status === 'saved' ? 'delete' : 'wait';
}

/**
 * Removes the files a change has just dropped from the open project (`names` tells whether a
 * version of it still names them) once a record without them is on disk, and never before.
 * Saves at once; when that save does not settle it (another change came during the write,
 * the save failed and is retried, or was refused and the user has not chosen yet), the
 * removal waits for the save that does. Resolves once the files are removed, or kept, or
 * left waiting.
 */
export async function deleteOnceSaved(
  store: StoreAccess,
  projectId: string,
  names: (project: Project) => boolean,
  remove: () => Promise<void>,
): Promise<void> {
  await store.getState().saveNow();
  const now = verdict(store.getState(), projectId, names);
  if (now === 'delete') return remove();
  if (now === 'keep') return;
  const stop = store.subscribe((state) => {
    const later = verdict(state, projectId, names);
    if (later === 'wait') return;
    stop();
    if (later === 'delete') void remove();
  });
}
