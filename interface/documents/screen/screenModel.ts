// The documents screen's rules as plain functions: display status, sizes, DOI links,
// the facts of a document and the selected ones.

import type { ExtractedItem, ProjectDocument } from '../../projects/types';
import { formatOneDecimal } from '../../ground/format';

export type DocDisplayStatus = ProjectDocument['status'] | 'stale';

export const DOC_STATUS_STYLES: Readonly<Record<DocDisplayStatus, { text: string; color: string }>> = {
  pending: { text: 'Pendiente', color: 'var(--faint)' },
  analyzing: { text: 'Analizando', color: 'var(--accent)' },
  done: { text: 'Listo', color: 'var(--ok)' },
  error: { text: 'Con error', color: 'var(--danger)' },
  stale: { text: 'Interrumpido', color: 'var(--warn)' },
};

/** A reading stored as running whose run is not live was cut off by closing the program. */
export function docDisplayStatus(doc: Pick<ProjectDocument, 'id' | 'status'>, reading: ReadonlySet<string>): DocDisplayStatus {
  return doc.status === 'analyzing' && !reading.has(doc.id) ? 'stale' : doc.status;
}

export function formatFileSize(bytes: number): string {
  if (bytes < 1048576) return `${Math.max(1, Math.round(bytes / 1024))} KB`;
  // At most one decimal: 1,5 MB but 2 MB.
  const mb = Math.round((bytes / 1048576) * 10) / 10;
  return `${Number.isInteger(mb) ? String(mb) : formatOneDecimal(mb)} MB`;
}

/** The resolver link of a DOI, also when the model wrote the DOI as a resolver address. */
export function doiUrl(doi: string): string {
  const bare = doi.trim().replace(/^https?:\/\/(?:dx\.)?doi\.org\//i, '');
  return `https://doi.org/${bare.split('/').map(encodeURIComponent).join('/')}`;
}

/** Every fact of a document: its extraction's, then its questions'. */
export function documentItems(doc: ProjectDocument): ExtractedItem[] {
  return [...(doc.extraction?.items ?? []), ...(doc.queries ?? []).flatMap((q) => q.items)];
}

export interface SelectedFact {
  doc: ProjectDocument;
  item: ExtractedItem;
}

export function selectedFacts(docs: readonly ProjectDocument[], selected: ReadonlySet<string>): SelectedFact[] {
  return docs.flatMap((doc) =>
    documentItems(doc)
      .filter((item) => selected.has(item.id))
      .map((item) => ({ doc, item })),
  );
}

/** Arrow keys move through the list; never while a field takes the keys (nor, the listener's rule, behind a dialog). */
export function listStep(e: { key: string; ctrlKey: boolean; metaKey: boolean; altKey: boolean }, typing: boolean): -1 | 1 | 0 {
  if (typing || e.ctrlKey || e.metaKey || e.altKey) return 0;
  return e.key === 'ArrowDown' ? 1 : e.key === 'ArrowUp' ? -1 : 0;
}
