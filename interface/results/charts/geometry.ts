// Geometry of the result charts as plain numbers, so the sizes and steps are testable
// without a browser; the components only draw what these functions place.

import { formatInt, formatOneDecimal } from '../../ground/format';
import { niceStep } from '../summary/summary';

export interface Axis {
  max: number;
  step: number;
  ticks: number[];
}

/**
 * The common value axis: from 0 to a whole number of `niceStep` steps above the largest value.
 * Counts pass a smallest step of 1: their labels are whole numbers, and a step of 0.5 would
 * print "0, 1, 1".
 */
export function axisScale(largest: number, minStep = 0): Axis {
  const m = Math.max(1, Number.isFinite(largest) ? largest : 0);
  const step = Math.max(minStep, niceStep(m, 4));
  const count = Math.ceil(m / step - 1e-9);
  // Multiples rather than repeated sums, so 0.1-steps end on round numbers.
  const ticks = Array.from({ length: count + 1 }, (_, i) => round12(i * step));
  return { max: round12(count * step), step, ticks };
}

function round12(v: number): number {
  return Number(v.toPrecision(12));
}

/** Bar length for a value: nothing for 0, at least 2 px for any other value. */
export function barLength(value: number, axisMax: number, area: number): number {
  if (!(value > 0) || !(axisMax > 0)) return 0;
  return Math.max(2, (value / axisMax) * area);
}

/** The name itself when it has at most `limit` characters, else its first limit − 1 and "…". */
export function cutName(name: string, limit: number): string {
  const chars = Array.from(name);
  return chars.length > limit ? `${chars.slice(0, limit - 1).join('')}…` : name;
}

/** Every k-th column gets its label, so labels of about `room` px never overlap. */
export function labelStride(columns: number, plotWidth: number, room: number): number {
  return Math.max(1, Math.ceil(columns / Math.max(1, Math.floor(plotWidth / room))));
}

export function clampRate(rate: number): number {
  return Number.isFinite(rate) ? Math.min(1, Math.max(0, rate)) : 0;
}

// ---- label bars ------------------------------------------------------------------

export const LABEL_ROW = 30;

export interface LabelBarsLayout {
  nameWidth: number;
  area: number;
  height: number;
  axis: Axis;
  rowY: (i: number) => number;
  length: (value: number) => number;
}

/** The largest value, at least 0; a fold, since a spread of thousands of values overflows the stack. */
function largest(values: readonly number[]): number {
  return values.reduce((m, v) => Math.max(m, v), 0);
}

export function labelBarsLayout(width: number, values: readonly number[]): LabelBarsLayout {
  const nameWidth = Math.min(150, Math.max(90, 0.28 * width));
  const area = Math.max(40, width - nameWidth - 96);
  const axis = axisScale(largest(values), 1);
  return {
    nameWidth,
    area,
    height: 4 + LABEL_ROW * values.length + 22,
    axis,
    rowY: (i) => 4 + LABEL_ROW * i,
    length: (v) => barLength(v, axis.max, area),
  };
}

// ---- per-image stacked bars ---------------------------------------------------------

export const IMAGE_ROW = 24;

export interface ImageBarsLayout {
  nameWidth: number;
  track: number;
  height: number;
  /** Lengths of the parts laid end to end, against the largest total. */
  parts: (values: readonly number[]) => { x: number; w: number }[];
}

export function imageBarsLayout(width: number, totals: readonly number[], rows: number): ImageBarsLayout {
  const nameWidth = Math.min(170, Math.max(90, 0.3 * width));
  const track = Math.max(40, width - nameWidth - 56);
  const largest = totals.reduce((m, v) => Math.max(m, v), 0);
  return {
    nameWidth,
    track,
    height: IMAGE_ROW * rows,
    parts: (values) => {
      let x = 0;
      return values.map((v) => {
        const w = largest > 0 ? (v / largest) * track : 0;
        const part = { x, w };
        x += w;
        return part;
      });
    },
  };
}

// ---- histograms ------------------------------------------------------------------------

export interface ColumnsLayout {
  height: number;
  left: number;
  right: number;
  top: number;
  bottom: number;
  plotWidth: number;
  column: number;
  barWidth: number;
  stride: number;
  axis: Axis;
  /** Centre x of column i. */
  centre: (i: number) => number;
  y: (value: number) => number;
}

function columnsLayout(width: number, height: number, columns: number, largest: number, widest: number, room: number): ColumnsLayout {
  const left = 34;
  const plotWidth = Math.max(40, width - 4 - left);
  const top = 8;
  const bottom = height - 34;
  const column = plotWidth / Math.max(1, columns);
  const axis = axisScale(largest, 1);
  return {
    height,
    left,
    right: left + plotWidth,
    top,
    bottom,
    plotWidth,
    column,
    barWidth: Math.max(2, Math.min(column - 2, widest)),
    stride: labelStride(columns, plotWidth, room),
    axis,
    centre: (i) => left + column * (i + 0.5),
    y: (value) => bottom - (value / axis.max) * (bottom - top),
  };
}

export function countHistogramLayout(width: number, counts: readonly number[]): ColumnsLayout {
  return columnsLayout(width, 200, counts.length, largest(counts), 64, 54);
}

export function binText(bin: { from: number; to: number }): string {
  return bin.from === bin.to ? formatInt(bin.from) : `${formatInt(bin.from)}–${formatInt(bin.to)}`;
}

export interface DiameterBins {
  start: number;
  step: number;
  /** counts[bin][series]. */
  counts: number[][];
}

/** Diameters of one series, in chunks (one per image) so a long list is never copied whole. */
export type DiameterChunks = readonly (readonly number[])[];

export function diameterBins(series: readonly DiameterChunks[]): DiameterBins {
  let lo = Infinity;
  let hi = -Infinity;
  let n = 0;
  for (const chunks of series) {
    for (const list of chunks) {
      for (const d of list) {
        if (!Number.isFinite(d)) continue;
        if (d < lo) lo = d;
        if (d > hi) hi = d;
        n += 1;
      }
    }
  }
  if (n === 0) return { start: 0, step: 1, counts: [] };
  const target = Math.min(14, Math.max(4, Math.ceil(Math.sqrt(n))));
  const step = niceStep(hi - lo || hi || 1, target);
  const start = Math.floor(lo / step) * step;
  const bins = Math.max(1, Math.floor((hi - start) / step) + 1);
  const counts = Array.from({ length: bins }, () => series.map(() => 0));
  series.forEach((chunks, s) => {
    for (const list of chunks) {
      for (const d of list) {
        if (Number.isFinite(d)) counts[Math.min(bins - 1, Math.floor((d - start) / step))][s] += 1;
      }
    }
  });
  return { start, step, counts };
}

export function diameterHistogramLayout(width: number, bins: DiameterBins): ColumnsLayout {
  const largest = bins.counts.reduce(
    (m, c) =>
      Math.max(
        m,
        c.reduce((s, v) => s + v, 0),
      ),
    0,
  );
  return columnsLayout(width, 190, bins.counts.length, largest, 48, 50);
}

// ---- paired bars -------------------------------------------------------------------------

export const PAIR_ROW = 42;

export function pairedBarsLayout(width: number, values: readonly number[]) {
  const nameWidth = Math.min(150, Math.max(90, 0.26 * width));
  const area = Math.max(40, width - nameWidth - 56);
  const axis = axisScale(largest(values), 1);
  return { nameWidth, area, axis, length: (v: number) => barLength(v, axis.max, area) };
}

// ---- signed numbers ----------------------------------------------------------------------

const MINUS = '−';
const DASH = '–';

export function signedText(value: number, format: (n: number) => string = formatInt): string {
  if (!Number.isFinite(value)) return DASH;
  if (value > 0) return `+${format(value)}`;
  if (value < 0) return `${MINUS}${format(-value)}`;
  return format(0);
}

/** A fraction as a signed percentage with one decimal: "+12,5 %", "−3,0 %", "–". */
export function signedPercent(fraction: number): string {
  return Number.isFinite(fraction) ? `${signedText(fraction * 100, formatOneDecimal)} %` : DASH;
}

export type Trend = 'up' | 'down' | 'flat';

export function trendOf(value: number): Trend {
  if (!Number.isFinite(value) || value === 0) return 'flat';
  return value > 0 ? 'up' : 'down';
}

/** The difference display's text: the signed value and, when asked, the signed percentage. */
export function differenceText(value: number, fraction?: number, format?: (n: number) => string): string {
  const base = signedText(value, format);
  return fraction === undefined ? base : `${base} (${signedPercent(fraction)})`;
}
