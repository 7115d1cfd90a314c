// Multiwell plates: well names, reading a well from a file name, per-well counts and the
// colour scale of the heat map. Pure functions.

import type { AnalysisImage, Label, PlateLayout } from '../../projects/types';
import { formatInt, formatPercent } from '../../ground/format';

export type PlateFormat = PlateLayout['format'];

export const PLATE_FORMATS: Record<PlateFormat, { rows: number; cols: number }> = {
  96: { rows: 8, cols: 12 },
  384: { rows: 16, cols: 24 },
};

export const ROW_LETTERS = 'ABCDEFGHIJKLMNOP';
const MAX_COL = 24;
export const NO_WELL = '—';

export interface WellPosition {
  row: number;
  col: number;
}

export function wellName(row: number, col: number): string {
  return ROW_LETTERS[row] + String(col).padStart(2, '0');
}

export function parseWell(text: string): WellPosition | null {
  const m = /^([A-P])(\d{1,2})$/.exec(text.trim().toUpperCase());
  if (!m) return null;
  const col = Number(m[2]);
  if (col < 1 || col > MAX_COL) return null;
  return { row: ROW_LETTERS.indexOf(m[1]), col };
}

/** A well typed by hand: "b7" → "B07", "C-3" → "C03", "d 012" → "D12"; none when invalid. */
export function normalizeWellInput(text: string): string | null {
  const m = /^\s*([A-Pa-p])\s*[-_ ]?\s*0*(\d{1,2})\s*$/.exec(text);
  if (!m) return null;
  const p = parseWell(m[1] + m[2]);
  return p ? wellName(p.row, p.col) : null;
}

export function stripExtension(name: string): string {
  const dot = name.lastIndexOf('.');
  return dot < 0 ? name : name.slice(0, dot);
}

interface NamePattern {
  re: RegExp;
  /** Row index (0-based) and column of a match. */
  read: (m: RegExpExecArray) => WellPosition;
}

const letterRow = (letter: string) => ROW_LETTERS.indexOf(letter.toUpperCase());

// In order of trust. The first pattern that matches decides: a match outside the plate
// (row 17, column 25) gives no well, so "r17c01_A01" is not read as A01 through a less
// trusted pattern that may only have matched by chance.
// The separator after "well" is optional: "Well C3" and "WELL P24" have only blanks.
// Names split by ImageJ per channel ("C1-MAX_…") read as well C01: a letter and digits
// standing alone cannot be told apart from a well.
const PATTERNS: NamePattern[] = [
  { re: /(?<![A-Za-z0-9])r(\d{1,2})c(\d{1,2})(?!\d)/gi, read: (m) => ({ row: Number(m[1]) - 1, col: Number(m[2]) }) },
  { re: /well\s*[-_]?\s*([a-p])\s*[-_]?\s*0*(\d{1,2})(?!\d)/gi, read: (m) => ({ row: letterRow(m[1]), col: Number(m[2]) }) },
  { re: /(?<![A-Za-z0-9])([A-P])\s*-\s*0*(\d{1,2})(?!\d)/g, read: (m) => ({ row: letterRow(m[1]), col: Number(m[2]) }) },
  { re: /(?<![A-Za-z0-9])([A-P])0*(\d{1,2})(?![A-Za-z0-9])/g, read: (m) => ({ row: letterRow(m[1]), col: Number(m[2]) }) },
];

const inPlate = (p: WellPosition) => p.row >= 0 && p.row < ROW_LETTERS.length && p.col >= 1 && p.col <= MAX_COL;

export function wellFromFileName(fileName: string): string | null {
  const stem = stripExtension(fileName);
  for (const { re, read } of PATTERNS) {
    re.lastIndex = 0;
    const m = re.exec(stem);
    if (!m) continue;
    const p = read(m);
    return inPlate(p) ? wellName(p.row, p.col) : null;
  }
  return null;
}

export function inferPlateFormat(wells: readonly string[]): PlateFormat {
  const large = wells.some((w) => {
    const p = parseWell(w);
    return !!p && (p.row >= PLATE_FORMATS[96].rows || p.col > PLATE_FORMATS[96].cols);
  });
  return large ? 384 : 96;
}

export function wellFits(well: string, format: PlateFormat): boolean {
  const p = parseWell(well);
  return !!p && p.row < PLATE_FORMATS[format].rows && p.col <= PLATE_FORMATS[format].cols;
}

/**
 * Images without a well take the one their file name gives. Only the images in `added`
 * are looked at when it is given: an image whose well was taken away by hand keeps none.
 * The format is inferred when at least half of all images carry a well.
 */
export function assignWellsFromNames<T extends Pick<AnalysisImage, 'name' | 'well'> & { id?: string }>(
  images: readonly T[],
  added?: ReadonlySet<string>,
): { images: T[]; format: PlateFormat | null } {
  const out = images.map((image) => {
    if (image.well || (added && !(image.id !== undefined && added.has(image.id)))) return image;
    const well = wellFromFileName(image.name);
    return well ? { ...image, well } : image;
  });
  const wells = out.map((i) => i.well).filter((w): w is string => !!w);
  const format = out.length > 0 && wells.length * 2 >= out.length ? inferPlateFormat(wells) : null;
  return { images: out, format };
}

export interface WellStats {
  well: string;
  images: AnalysisImage[];
  done: AnalysisImage[];
  errors: AnalysisImage[];
  total: number;
  byLabel: Record<string, number>;
}

export function wellStats(images: readonly AnalysisImage[]): Map<string, WellStats> {
  const map = new Map<string, WellStats>();
  for (const image of images) {
    if (!image.well) continue;
    let s = map.get(image.well);
    if (!s) {
      s = { well: image.well, images: [], done: [], errors: [], total: 0, byLabel: {} };
      map.set(image.well, s);
    }
    s.images.push(image);
    if (image.status === 'error') s.errors.push(image);
    if (image.status !== 'done') continue;
    s.done.push(image);
    for (const d of image.detections) {
      if (d.deleted) continue;
      s.total += 1;
      s.byLabel[d.labelId] = (Object.prototype.hasOwnProperty.call(s.byLabel, d.labelId) ? s.byLabel[d.labelId] : 0) + 1;
    }
  }
  return map;
}

export type PlateMetric = { kind: 'total' } | { kind: 'count'; labelId: string } | { kind: 'pct'; labelId: string };

export const TOTAL_METRIC: PlateMetric = { kind: 'total' };

export function labelCount(stats: Pick<WellStats, 'byLabel'>, labelId: string): number {
  return Object.prototype.hasOwnProperty.call(stats.byLabel, labelId) ? stats.byLabel[labelId] : 0;
}

export function wellMetricValue(stats: WellStats | null | undefined, metric: PlateMetric): number | null {
  if (!stats || stats.done.length === 0) return null;
  if (metric.kind === 'total') return stats.total;
  const count = labelCount(stats, metric.labelId);
  if (metric.kind === 'count') return count;
  return stats.total > 0 ? count / stats.total : null;
}

export function plateMetricLabel(metric: PlateMetric, labels: readonly Pick<Label, 'id' | 'name'>[]): string {
  if (metric.kind === 'total') return 'Total de células';
  const name = labels.find((l) => l.id === metric.labelId)?.name ?? '?';
  return metric.kind === 'count' ? `Células «${name}»` : `% «${name}»`;
}

export function plateMetricColor(metric: PlateMetric, labels: readonly Pick<Label, 'id' | 'color'>[]): string {
  if (metric.kind === 'total') return 'var(--accent)';
  return labels.find((l) => l.id === metric.labelId)?.color ?? 'var(--accent)';
}

export function formatWellValue(metric: PlateMetric, value: number | null): string {
  if (value === null || !Number.isFinite(value)) return '–';
  return metric.kind === 'pct' ? formatPercent(value) : formatInt(value);
}

export function sameMetric(a: PlateMetric, b: PlateMetric): boolean {
  return a.kind === b.kind && (a.kind === 'total' || a.labelId === (b as { labelId: string }).labelId);
}

/** Where a value sits between the lowest and highest, 0..1, as the heat map colours it. */
export function heatFraction(value: number, min: number, max: number): number {
  if (max > min) return (value - min) / (max - min);
  return max > 0 ? 1 : 0;
}

/** The metric colour's share, in percent, mixed into the background. */
export function heatIntensity(fraction: number): number {
  return 12 + 88 * fraction;
}

/** Wells with images, by row then column; wells that do not parse come last by name. */
export function sortWells(wells: Iterable<string>): string[] {
  const key = (w: string) => {
    const p = parseWell(w);
    return p ? p.row * 100 + p.col : Number.MAX_SAFE_INTEGER;
  };
  return [...wells].sort((a, b) => key(a) - key(b) || a.localeCompare(b));
}
