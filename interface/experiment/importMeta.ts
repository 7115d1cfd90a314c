// Reading a CSV or TSV file of per-image data: which column names the file, which columns
// are fields (existing or new), and which rows meet an image of the batch.

import type { AnalysisImage } from '../projects/types';
import { stripExtension } from '../results/plates/wells';
import { parseDelimited } from './delimited';
import type { MetaEdit } from './metaEdits';
import { sameField } from './nameFields';

export const NO_DATA_ROWS = 'El archivo no tiene filas de datos (la primera fila son los títulos).';

const FILE_HEADER = /archivo|imagen|file|nombre|name/i;
// Columns the exports write that are no data of their own.
const IGNORED_NEW = new Set(['pocillo', 'well', 'estado', 'células', 'celulas', 'status']);

export interface ImportColumn {
  index: number;
  header: string;
  /** The field it fills: an existing one as the project spells it, or the new header. */
  field: string;
  isNew: boolean;
}

export interface ImportRowMatch {
  imageId: string;
  cells: string[];
}

export interface ImportPlan {
  /** The file column's header, or none when it is the first column by default. */
  fileHeader: string | null;
  fileIndex: number;
  columns: ImportColumn[];
  newFields: string[];
  matched: ImportRowMatch[];
  unmatched: string[];
}

/** The text of a file as read: a leading byte-order mark is no data. */
export function importText(text: string): string {
  return text.charCodeAt(0) === 0xfeff ? text.slice(1) : text;
}

/** The image a file cell names: its name, or its name without extension, either way round. */
export function matchImage<T extends Pick<AnalysisImage, 'id' | 'name'>>(images: readonly T[], fileCell: string): T | undefined {
  const cell = fileCell.trim().toLowerCase();
  if (!cell) return undefined;
  const bare = stripExtension(cell);
  return images.find((image) => {
    const name = image.name.toLowerCase();
    const stem = stripExtension(name);
    return name === cell || name === bare || stem === cell || stem === bare;
  });
}

export function planImport(
  text: string,
  images: readonly Pick<AnalysisImage, 'id' | 'name'>[],
  fields: readonly string[],
): ImportPlan | { error: string } {
  const rows = parseDelimited(importText(text));
  if (rows.length < 2) return { error: NO_DATA_ROWS };
  const [header, ...data] = rows;
  const found = header.findIndex((h) => FILE_HEADER.test(h));
  const fileIndex = found < 0 ? 0 : found;

  const columns: ImportColumn[] = [];
  const newFields: string[] = [];
  header.forEach((raw, index) => {
    const h = raw.trim();
    if (index === fileIndex || !h) return;
    const existing = fields.find((f) => sameField(f, h));
    if (existing !== undefined) return columns.push({ index, header: h, field: existing, isNew: false });
    if (IGNORED_NEW.has(h.toLowerCase())) return;
    // Headers that differ only in letter case, or a header written twice, make one new field.
    const again = newFields.find((f) => sameField(f, h));
    if (again === undefined) newFields.push(h);
    columns.push({ index, header: h, field: again ?? h, isNew: true });
  });

  const matched: ImportRowMatch[] = [];
  const unmatched: string[] = [];
  for (const cells of data) {
    const fileCell = cells[fileIndex] ?? '';
    const image = matchImage(images, fileCell);
    if (image) matched.push({ imageId: image.id, cells });
    else unmatched.push(fileCell.trim());
  }
  return { fileHeader: found < 0 ? null : header[found].trim(), fileIndex, columns, newFields, matched, unmatched };
}

/**
 * One edit per matched row and column. An empty cell is an edit to empty: a corrected sheet
 * with blanks must not leave stale groups behind for the statistics.
 */
export function importEdits(plan: ImportPlan): MetaEdit[] {
  const edits: MetaEdit[] = [];
  for (const row of plan.matched) {
    for (const col of plan.columns) {
      const value = (row.cells[col.index] ?? '').trim();
      edits.push({ imageId: row.imageId, field: col.field, value });
    }
  }
  return edits;
}
