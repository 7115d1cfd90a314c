// Start-up, in the order the parts depend on each other: the former local-storage keys are
// moved before the store reads the settings under the current names, the journal is in
// place before the first save, and what watches the store starts once the store is filled.

import { installDocumentUrlRelease } from '../documents';
import { installProjectJournal } from '../projects/journal';
import { migrateStoragePrefix } from './migrateStorage';
import { installAppStore } from './store';

export function startApp(): void {
  if (typeof localStorage !== 'undefined') migrateStoragePrefix(localStorage);
  installAppStore();
  // From here on every save logs what changed and rewrites CONTEXTO.md.
  installProjectJournal();
  // A new projects folder frees the addresses of the previous folder's PDFs.
  installDocumentUrlRelease();
}
