// Grouping of an analysis's done images by one experimental field, and the choice of test.

import type { Analysis, AnalysisImage, Label } from '../../projects/types';
import { type Calibration, densityPerMm2, effectivePixelSizeUm } from '../summary/calibration';
import type { SummaryRow } from '../summary/summary';
import { mean, median, sampleSd, sem } from './descriptive';
import { type AnovaResult, type PairwiseResult, type WelchResult, oneWayAnova, pairwiseWelch, welchTest } from './hypothesis';
import { compareNatural, distinctMetaValues, findReplicateField, metaValue } from './meta';

export const MISSING_GROUP = '(sin valor)';

export type Metric =
  { kind: 'total' } | { kind: 'label'; labelId: string } | { kind: 'pct'; labelId: string } | { kind: 'density'; labelId?: string };

export type ExperimentalUnitKind = 'image' | 'replicate';

export type StatsRow = SummaryRow;

/** Grouping reads only the rows, so an `AnalysisSummary` or rows built by hand both serve. */
export interface StatsSummary {
  rows: readonly StatsRow[];
}

export interface ExperimentalUnit {
  /** The image id, or "{group key}/{replicate}". */
  id: string;
  replicate?: string;
  value: number;
  images: AnalysisImage[];
}

export interface GroupStats {
  key: string;
  units: ExperimentalUnit[];
  values: number[];
  n: number;
  mean: number;
  sd: number;
  sem: number;
  median: number;
  min: number;
  max: number;
  /** Images of the group whose metric is not a number. */
  skipped: number;
}

export interface Grouping {
  groups: GroupStats[];
  missing: GroupStats | null;
}

export interface GroupOptions {
  field: string;
  metric: Metric;
  unit: ExperimentalUnitKind;
  replicateField: string | null;
}

export type TestChoice = { kind: 'none' } | { kind: 't'; welch: WelchResult } | { kind: 'anova'; anova: AnovaResult; pairs: PairwiseResult[] };

export interface CrossCell {
  n: number;
  mean: number;
  sd: number;
}

export interface CrossTable {
  rows: string[];
  columns: string[];
  cell: (row: string, column: string) => CrossCell;
}

export function metricKey(metric: Metric): string {
  switch (metric.kind) {
    case 'total':
      return 'total';
    case 'label':
    case 'pct':
      return `${metric.kind}:${metric.labelId}`;
    case 'density':
      return `density:${metric.labelId ?? ''}`;
  }
}

export function parseMetricKey(key: string): Metric | null {
  if (key === 'total') return { kind: 'total' };
  const colon = key.indexOf(':');
  if (colon < 0) return null;
  const kind = key.slice(0, colon);
  const id = key.slice(colon + 1);
  if (kind === 'density') return id === '' ? { kind: 'density' } : { kind: 'density', labelId: id };
  if ((kind === 'label' || kind === 'pct') && id !== '') return { kind, labelId: id };
  return null;
}

function hasOwn(record: object, key: string): boolean {
  return Object.prototype.hasOwnProperty.call(record, key);
}

function countOf(row: StatsRow, labelId: string): number {
  return hasOwn(row.counts, labelId) ? row.counts[labelId] : 0;
}

export function metricValue(row: StatsRow, metric: Metric, project: Calibration): number {
  switch (metric.kind) {
    case 'total':
      return row.total;
    case 'label':
      return countOf(row, metric.labelId);
    case 'pct':
      return row.total === 0 ? NaN : (countOf(row, metric.labelId) / row.total) * 100;
    case 'density': {
      const umPerPx = effectivePixelSizeUm(row.image, project);
      if (umPerPx === null) return NaN;
      const count = metric.labelId === undefined ? row.total : countOf(row, metric.labelId);
      return densityPerMm2(count, row.image, umPerPx);
    }
  }
}

export function metricTitle(metric: Metric, labels: readonly Pick<Label, 'id' | 'name'>[]): string {
  const name = (id: string) => labels.find((l) => l.id === id)?.name ?? '?';
  switch (metric.kind) {
    case 'total':
      return 'Total de células';
    case 'label':
      return `Células «${name(metric.labelId)}»`;
    case 'pct':
      return `% «${name(metric.labelId)}»`;
    case 'density':
      return metric.labelId === undefined ? 'Densidad (cél/mm²)' : `Densidad «${name(metric.labelId)}» (cél/mm²)`;
  }
}

export function metricUnit(metric: Metric): string {
  if (metric.kind === 'pct') return '%';
  if (metric.kind === 'density') return 'cél/mm²';
  return 'células';
}

function doneImages(analysis: Pick<Analysis, 'images'>): AnalysisImage[] {
  return analysis.images.filter((image) => image.status === 'done');
}

export function pickGroupField(analysis: Pick<Analysis, 'images'>, fields: readonly string[]): string | null {
  const images = doneImages(analysis);
  const replicate = findReplicateField(fields);
  const varied = fields.filter((f) => distinctMetaValues(images, f).length >= 2);
  return varied.find((f) => f !== replicate) ?? varied[0] ?? null;
}

const CONTROL_WORDS = ['control', 'ctrl', 'vehículo', 'vehiculo', 'vehicle', 'basal', 'sin trat', 'untreated', 'mock', 'dmso', 'pbs'];

export function findControlIndex(keys: readonly string[]): number {
  const index = keys.findIndex((key) => {
    const lower = key.toLowerCase();
    return CONTROL_WORDS.some((word) => lower.includes(word));
  });
  return index < 0 ? 0 : index;
}

export function groupStats(key: string, units: ExperimentalUnit[], skipped: number): GroupStats {
  const values = units.map((u) => u.value);
  const n = values.length;
  return {
    key,
    units,
    values,
    n,
    mean: mean(values),
    sd: sampleSd(values),
    sem: sem(values),
    median: median(values),
    // A fold instead of Math.min(...values), whose spread overflows the call stack on long lists.
    min: values.reduce((lo, v) => Math.min(lo, v), n === 0 ? NaN : Infinity),
    max: values.reduce((hi, v) => Math.max(hi, v), n === 0 ? NaN : -Infinity),
    skipped,
  };
}

function replicateUnits(key: string, valued: readonly { row: StatsRow; value: number }[], replicateField: string): ExperimentalUnit[] {
  const gathered = new Map<string, { row: StatsRow; value: number }[]>();
  for (const entry of valued) {
    // An image without a replicate must not be averaged with other such images: it stands alone.
    const replicate = metaValue(entry.row.image, replicateField) || `(imagen ${entry.row.image.name})`;
    const list = gathered.get(replicate);
    if (list) list.push(entry);
    else gathered.set(replicate, [entry]);
  }
  return [...gathered.entries()]
    .sort(([x], [y]) => compareNatural(x, y))
    .map(([replicate, entries]) => ({
      id: `${key}/${replicate}`,
      replicate,
      value: mean(entries.map((e) => e.value)),
      images: entries.map((e) => e.row.image),
    }));
}

export function groupRows(summary: StatsSummary, project: Calibration, options: GroupOptions): Grouping {
  const byKey = new Map<string, StatsRow[]>();
  for (const row of summary.rows) {
    const key = metaValue(row.image, options.field) || MISSING_GROUP;
    const list = byKey.get(key);
    if (list) list.push(row);
    else byKey.set(key, [row]);
  }
  const build = (key: string, rows: readonly StatsRow[]): GroupStats => {
    const valued = rows.map((row) => ({ row, value: metricValue(row, options.metric, project) })).filter((e) => Number.isFinite(e.value));
    const skipped = rows.length - valued.length;
    const units =
      options.unit === 'replicate' && options.replicateField !== null
        ? replicateUnits(key, valued, options.replicateField)
        : valued.map(({ row, value }) => ({ id: row.image.id, value, images: [row.image] }));
    return groupStats(key, units, skipped);
  };
  const groups = [...byKey.entries()]
    .filter(([key]) => key !== MISSING_GROUP)
    .sort(([x], [y]) => compareNatural(x, y))
    .map(([key, rows]) => build(key, rows));
  const missingRows = byKey.get(MISSING_GROUP);
  return { groups, missing: missingRows ? build(MISSING_GROUP, missingRows) : null };
}

export function chooseTest(groups: readonly GroupStats[], reference: number | 'all'): TestChoice {
  if (groups.length < 2 || groups.some((g) => g.n < 2)) return { kind: 'none' };
  if (groups.length === 2) {
    const ref = reference === 0 ? 0 : 1;
    return { kind: 't', welch: welchTest(groups[1 - ref].values, groups[ref].values) };
  }
  const samples = groups.map((g) => g.values);
  return {
    kind: 'anova',
    anova: oneWayAnova(samples),
    pairs: pairwiseWelch(samples, reference === 'all' ? null : reference),
  };
}

export function crossTable(summary: StatsSummary, project: Calibration, rowField: string, columnField: string, metric: Metric): CrossTable {
  const images = summary.rows.map((r) => r.image);
  const rows = distinctMetaValues(images, rowField);
  const columns = distinctMetaValues(images, columnField);
  const cells = new Map<string, number[]>();
  // A NUL cannot be typed into a field value, so it separates the two parts of the key safely.
  const cellKey = (r: string, c: string) => `${r}\u0000${c}`;
  for (const row of summary.rows) {
    const value = metricValue(row, metric, project);
    if (!Number.isFinite(value)) continue;
    const key = cellKey(metaValue(row.image, rowField), metaValue(row.image, columnField));
    const list = cells.get(key);
    if (list) list.push(value);
    else cells.set(key, [value]);
  }
  const cell = (r: string, c: string): CrossCell => {
    const values = cells.get(cellKey(r, c)) ?? [];
    return { n: values.length, mean: mean(values), sd: sampleSd(values) };
  };
  return { rows, columns, cell };
}
