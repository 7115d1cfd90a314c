// The one way a project record is changed from outside its autosave: work that ends after
// the user left the project (an import, a copied picture), or an edit made from the
// projects list. The record on disk is read, changed and written back on the version that
// was read, as a new version of its own; a tab that still holds the older one is then
// refused by its next save instead of writing over the change.

import { toCodedError } from '../ground/errors';
import { journal } from './journalSeam';
import { getContext, normalizeProject, toWellFormedDeep } from './record';
import { CONFLICT, type StorageApi } from './storageApi';
import type { Project } from './types';

/** A save whose project folder another writer kept locked for 5 s. */
const BUSY = 'BUSY';

/**
 * Reads taken before the write is given up. Each refusal means another writer saved in
 * between, so the change is applied again to what that writer left.
 */
export const STORED_WRITE_ATTEMPTS = 4;

/**
 * Writes tried while another writer holds the project folder. Each BUSY comes after the
 * native side waited 5 s for the folder, so this gives that writer about half a minute.
 */
export const STORED_BUSY_ATTEMPTS = 6;

/**
 * Applies `change` to the record on disk and writes it; answers the written record, or the
 * stored one when `change` returned it unchanged (nothing is written). Logged in the journal
 * as a save of the open project would log it. A failure other than a refused version or a
 * busy folder, or one of those on every attempt, rejects with nothing written by this call.
 */
export async function changeStoredProject(
  storage: StorageApi,
  root: string,
  id: string,
  change: (project: Project) => Project,
  author: string | undefined,
): Promise<Project> {
  let refused = 0;
  let busy = 0;
  for (;;) {
    const stored = normalizeProject(await storage.readProject(root, id));
    const changed = change(stored);
    if (changed === stored) return stored;
    // A new version even within the millisecond of the one read.
    const now = Math.max(Date.now(), (Number(stored.updatedAt) || 0) + 1);
    const entries = journal().diffProjects(stored, changed);
    const written = toWellFormedDeep({
      ...changed,
      updatedAt: now,
      ...(entries.length > 0 ? { context: journal().mergeJournal(getContext(changed), entries, author, now) } : {}),
    });
    try {
      await storage.writeProject(root, id, written, stored.updatedAt);
      return written;
    } catch (err) {
      // A folder held by another writer is a wait, as its text says; read again after it,
      // since that writer may have saved.
      const code = toCodedError(err).code;
      if (code === CONFLICT && ++refused < STORED_WRITE_ATTEMPTS) continue;
      if (code === BUSY && ++busy < STORED_BUSY_ATTEMPTS) continue;
      throw err;
    }
  }
}
