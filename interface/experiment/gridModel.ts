// The data grid's selection, cursor, paste and fill-down, decided apart from React.

import type { AnalysisImage } from '../projects/types';
import { metaValue } from '../results/stats/meta';
import { parseDelimited } from './delimited';
import type { MetaEdit } from './metaEdits';

export interface Cursor {
  row: number;
  col: number;
}

export interface Selection {
  ids: ReadonlySet<string>;
  /** The row of the last plain or toggling selection. */
  anchor: number | null;
}

export interface Modifiers {
  shift: boolean;
  /** Cmd on a Mac, Ctrl elsewhere. */
  toggle: boolean;
}

export const NO_SELECTION: Selection = { ids: new Set(), anchor: null };

export function select(sel: Selection, rowIds: readonly string[], row: number, mods: Modifiers): Selection {
  const id = rowIds[row];
  if (id === undefined) return sel;
  if (mods.shift && sel.anchor !== null) {
    const [a, b] = sel.anchor < row ? [sel.anchor, row] : [row, sel.anchor];
    return { ids: new Set(rowIds.slice(a, b + 1)), anchor: sel.anchor };
  }
  if (mods.toggle) {
    const ids = new Set(sel.ids);
    if (ids.has(id)) ids.delete(id);
    else ids.add(id);
    return { ids, anchor: row };
  }
  return { ids: new Set([id]), anchor: row };
}

/** The cursor kept inside a grid that may have lost rows or fields. */
export function clampCursor(c: Cursor, rows: number, cols: number): Cursor {
  return { row: Math.max(0, Math.min(rows - 1, c.row)), col: Math.max(0, Math.min(cols - 1, c.col)) };
}

/** Selected ids in row order. */
export function selectedInOrder(rowIds: readonly string[], ids: ReadonlySet<string>): string[] {
  return rowIds.filter((id) => ids.has(id));
}

/**
 * The edits a pasted text makes: one cell over several selected rows fills the cursor
 * column of each; a block is laid from the cursor, and what falls outside the grid is dropped.
 */
export function pasteEdits(
  text: string,
  rowIds: readonly string[],
  fields: readonly string[],
  cursor: Cursor,
  selected: readonly string[],
): MetaEdit[] {
  if (!text) return [];
  const body = text.replace(/(\r\n|\n|\r)$/, '');
  const rows = parseDelimited(body, { keepBlankRows: true });
  if (rows.length === 0) return [];
  const field = fields[cursor.col];
  if (rows.length === 1 && rows[0].length === 1 && selected.length > 1) {
    return field === undefined ? [] : selected.map((imageId) => ({ imageId, field, value: rows[0][0] }));
  }
  const edits: MetaEdit[] = [];
  rows.forEach((cells, r) => {
    const imageId = rowIds[cursor.row + r];
    if (imageId === undefined) return;
    cells.forEach((value, c) => {
      const f = fields[cursor.col + c];
      if (f !== undefined) edits.push({ imageId, field: f, value });
    });
  });
  return edits;
}

export type FillDown = { kind: 'many'; field: string; value: string; edits: MetaEdit[] } | { kind: 'one'; edits: MetaEdit[] } | null;

/**
 * With several rows selected, the first one's value goes into the others; else the value
 * of the row above goes into the cursor cell. Nothing on the first row.
 */
export function fillDown(
  rows: readonly Pick<AnalysisImage, 'id' | 'meta'>[],
  fields: readonly string[],
  cursor: Cursor,
  selected: readonly string[],
): FillDown {
  const field = fields[cursor.col];
  if (field === undefined) return null;
  if (selected.length > 1) {
    const byId = new Map(rows.map((r) => [r.id, r]));
    const value = metaValue(byId.get(selected[0]) ?? {}, field);
    return { kind: 'many', field, value, edits: selected.slice(1).map((imageId) => ({ imageId, field, value })) };
  }
  if (cursor.row <= 0 || cursor.row >= rows.length) return null;
  return { kind: 'one', edits: [{ imageId: rows[cursor.row].id, field, value: metaValue(rows[cursor.row - 1], field) }] };
}
