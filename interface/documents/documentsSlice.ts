// The documents part of the store: which documents are being read now. In memory only:
// a reading does not survive a reload, and every badge and panel redraws when one ends,
// whichever panel started it.

import type { SliceCreator } from '../ground/store/types';

export interface DocumentsSlice {
  /** Ids of the documents whose reading runs now; a new set after every change. */
  readingDocs: ReadonlySet<string>;
  startReading: (docId: string) => void;
  stopReading: (docId: string) => void;
}

export const createDocumentsSlice: SliceCreator<DocumentsSlice> = (set) => ({
  readingDocs: new Set(),
  startReading: (docId) => set((s) => ({ readingDocs: new Set(s.readingDocs).add(docId) })),
  stopReading: (docId) =>
    set((s) => {
      const readingDocs = new Set(s.readingDocs);
      readingDocs.delete(docId);
      return { readingDocs };
    }),
});
