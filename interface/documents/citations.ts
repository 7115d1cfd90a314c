// Short citations of a document and of an item with its pages, as the prompt texts carry them.

import { authorSurname, documentBaseName } from '../projects/journal';
import type { ExtractedItem, ProjectDocument } from '../projects/types';

/** The surname of an author; compound surnames and particles stay whole. */
export function shortSurname(author: string): string {
  return authorSurname(author);
}

export function shortCitation(doc: Pick<ProjectDocument, 'name' | 'extraction'>): string {
  const ex = doc.extraction;
  const authors = (ex?.authors ?? []).filter((a) => a.trim());
  let who: string;
  if (authors.length === 1) who = shortSurname(authors[0]);
  else if (authors.length === 2) who = `${shortSurname(authors[0])} y ${shortSurname(authors[1])}`;
  else if (authors.length > 2) who = `${shortSurname(authors[0])} et al.`;
  else {
    const title = ex?.title?.trim() || documentBaseName(doc.name);
    who = title.length > 40 ? `${title.slice(0, 38)}…` : title;
  }
  return ex?.year !== undefined ? `${who} ${ex.year}` : who;
}

export function citationWithPages(doc: Pick<ProjectDocument, 'name' | 'extraction'>, item: Pick<ExtractedItem, 'evidence'>): string {
  const pages = [...new Set(item.evidence.map((e) => e.page).filter((p): p is number => p !== undefined))].sort((a, b) => a - b);
  return `[${shortCitation(doc)}${pages.length > 0 ? `, p. ${pages.join(', ')}` : ''}]`;
}

export function shortTag(text: string): string {
  return text.length > 14 ? `${text.slice(0, 13).trimEnd()}…` : text;
}
