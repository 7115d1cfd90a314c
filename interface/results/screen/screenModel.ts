// What the results screen decides before it draws: which analyses it lists and shows, the
// pickers' texts, the banners, the card grid, the table's sort and the change log's pages.

import type { Analysis, AuditAction, AuditEntry } from '../../projects/types';
import { formatDateTime, formatInt, pluralize } from '../../ground/format';
import { compareNatural } from '../stats/meta';
import { hasResults, type SummaryRow } from '../summary/summary';

function startOf(a: Pick<Analysis, 'startedAt' | 'createdAt'>): number {
  return a.startedAt ?? a.createdAt;
}

/** Analyses with at least one done image, newest first. */
export function resultAnalyses(analyses: readonly Analysis[]): Analysis[] {
  return analyses.filter(hasResults).sort((x, y) => startOf(y) - startOf(x));
}

export function pickShown(list: readonly Analysis[], chosen: string | null, other?: string | null): Analysis | null {
  const found = list.find((a) => a.id === chosen && a.id !== other);
  return found ?? list.find((a) => a.id !== other) ?? null;
}

export function pickerDescription(analysis: Analysis): string {
  const done = analysis.images.filter((i) => i.status === 'done').length;
  const model = analysis.model ? ` · ${analysis.model}` : '';
  return `${formatDateTime(startOf(analysis))} · ${pluralize(done, 'imagen', 'imágenes')}${model}`;
}

export interface Banner {
  kind: 'running' | 'stopped';
  text: string;
  /** The paused analysis can be resumed from its tab. */
  goToAnalysis: boolean;
}

export function resultsBanner(analysis: Analysis, pending: number): Banner | null {
  if (analysis.status === 'running') {
    return { kind: 'running', text: 'Análisis en curso: los números se actualizan a medida que avanza.', goToAnalysis: false };
  }
  if ((analysis.status === 'paused' || analysis.status === 'cancelled') && pending > 0) {
    const state = analysis.status === 'paused' ? 'pausado' : 'cancelado';
    const left = pending === 1 ? '1 imagen quedó' : `${formatInt(pending)} imágenes quedaron`;
    return {
      kind: 'stopped',
      text: `Análisis ${state}: ${left} sin analizar y no se cuentan acá.`,
      goToAnalysis: analysis.status === 'paused',
    };
  }
  return null;
}

export function cardColumns(labelCount: number): number {
  return Math.min(6, 2 + labelCount);
}

// ---- per-image table ---------------------------------------------------------------------

export const NAME_COLUMN = '__name__';
export const TOTAL_COLUMN = '__total__';

export interface TableSort {
  column: string;
  direction: 'asc' | 'desc';
}

/** Names start ascending, counts descending; a second click on a descending column drops the sort. */
export function nextSort(current: TableSort | null, column: string): TableSort | null {
  if (current?.column === column) return current.direction === 'asc' ? { column, direction: 'desc' } : null;
  return { column, direction: column === NAME_COLUMN ? 'asc' : 'desc' };
}

export function sortRows(rows: readonly SummaryRow[], sort: TableSort | null): readonly SummaryRow[] {
  if (!sort) return rows;
  const sign = sort.direction === 'asc' ? 1 : -1;
  const value = (row: SummaryRow) =>
    sort.column === TOTAL_COLUMN ? row.total : Object.prototype.hasOwnProperty.call(row.counts, sort.column) ? row.counts[sort.column] : 0;
  const compare =
    sort.column === NAME_COLUMN
      ? (x: SummaryRow, y: SummaryRow) => compareNatural(x.image.name, y.image.name)
      : (x: SummaryRow, y: SummaryRow) => value(x) - value(y);
  return [...rows].sort((x, y) => sign * compare(x, y));
}

// ---- change log ------------------------------------------------------------------------------

export const LOG_PAGE = 200;

export function auditActions(entries: readonly AuditEntry[]): AuditAction[] {
  return [...new Set(entries.map((e) => e.action))];
}

/** Newest first: the log only grows at its end. */
export function logRows(entries: readonly AuditEntry[], action: AuditAction | null): AuditEntry[] {
  const rows: AuditEntry[] = [];
  for (let i = entries.length - 1; i >= 0; i--) if (action === null || entries[i].action === action) rows.push(entries[i]);
  return rows;
}

export function moreCount(total: number, shown: number): number {
  return Math.min(LOG_PAGE, Math.max(0, total - shown));
}
