// The counting chamber: a 3 × 3 grid of large squares laid over a photo, and the
// concentration it gives. Pure geometry and arithmetic; the store and the screens use it.

import type { AnalysisImage, Detection, HemocytometerGrid, Label } from '../../projects/types';
import { mean, sampleSd } from '../../ground/format';

export type GridBox = HemocytometerGrid['box'];

/** The four corner squares, row by row from the top left. */
export const DEFAULT_SQUARES: readonly number[] = [0, 2, 6, 8];
/** 1 mm × 1 mm × 0.1 mm over one large square, in mL. */
export const SQUARE_VOLUME_ML = 1e-4;
export const DEFAULT_SIDE_FRACTION = 0.8;
/** Three large squares of 1 mm each way. */
export const GRID_SIDE_UM = 3000;
const MIN_SQUARE_CELLS = 10;
const MAX_CV = 0.2;

export const NO_GRID_TEXT = 'sin cuadrícula';
export const CALIBRATION_TOO_LARGE = 'Con esta calibración la cuadrícula de 3 mm no entra en la imagen: revisá µm/px o ajustala a mano.';
export const WARN_NO_SQUARE = 'Elegí al menos un cuadro para contar.';
export const WARN_NO_CELLS = 'No hay células dentro de los cuadros elegidos. Revisá la posición de la cuadrícula.';
export const WARN_FEW_CELLS = 'Hay cuadros con menos de 10 células: el error estadístico es alto. Concentrá la muestra o contá más cuadros.';
export const WARN_NO_LIVE = 'Elegí qué etiquetas cuentan como vivas para calcular la viabilidad.';
export const unevenWarning = (cv: number) =>
  `El conteo es desparejo entre cuadros (CV ${Math.round(cv * 100)} %). Puede haber mala carga, burbujas o agregados.`;

// Negated forms are looked at first: "Inviables", "No-viables" and "non viable" all hold
// "viab" and would otherwise count as live.
const NOT_LIVE = /muert|dead|\bin[\s_-]*viab|\b(?:no|non|not)[\s_-]*(?:viv|viab|live|alive)/i;
const LIVE = /viv|live|viab/i;

export function isLiveLabelName(name: string): boolean {
  return !NOT_LIVE.test(name) && LIVE.test(name);
}

export function defaultGrid(image: Pick<AnalysisImage, 'width' | 'height'>, labels: readonly Pick<Label, 'id' | 'name'>[]): HemocytometerGrid {
  const { width, height } = image;
  const side = DEFAULT_SIDE_FRACTION * Math.min(width, height);
  return {
    box: { x: (width - side) / 2 / width, y: (height - side) / 2 / height, w: side / width, h: side / height },
    squares: [...DEFAULT_SQUARES],
    dilution: 1,
    liveLabelIds: labels.filter((l) => isLiveLabelName(l.name)).map((l) => l.id),
  };
}

const finite = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);

/**
 * A grid as stored, checked: a record edited by hand or damaged may hold anything. A box
 * without a finite position and a positive finite size is no grid at all (it would place
 * every cell at NaN); stray squares are dropped and a dilution that is not > 0 reads as 1.
 */
export function readGrid(raw: unknown): HemocytometerGrid | null {
  if (!raw || typeof raw !== 'object') return null;
  const g = raw as Partial<Record<keyof HemocytometerGrid, unknown>>;
  const box = g.box as Partial<GridBox> | undefined;
  if (!box || typeof box !== 'object') return null;
  const { x, y, w, h } = box;
  if (!finite(x) || !finite(y) || !finite(w) || !finite(h) || w <= 0 || h <= 0) return null;
  const squares = Array.isArray(g.squares)
    ? [...new Set(g.squares.filter((s): s is number => Number.isInteger(s) && (s as number) >= 0 && (s as number) <= 8))].sort((a, b) => a - b)
    : [...DEFAULT_SQUARES];
  const dilution = finite(g.dilution) && g.dilution > 0 ? g.dilution : 1;
  const liveLabelIds = Array.isArray(g.liveLabelIds) ? g.liveLabelIds.filter((id): id is string => typeof id === 'string') : [];
  return { box: { x, y, w, h }, squares, dilution, liveLabelIds };
}

/** The large square holding a point (fractions of the image), or −1 outside the grid. */
export function squareAt(box: GridBox, x: number, y: number): number {
  const u = (x - box.x) / box.w;
  const v = (y - box.y) / box.h;
  // Written so that NaN (a zero-sized box, a NaN coordinate) falls outside.
  if (!(u >= 0 && u < 1 && v >= 0 && v < 1)) return -1;
  return Math.min(2, Math.floor(3 * v)) * 3 + Math.min(2, Math.floor(3 * u));
}

export interface SquareCount {
  index: number;
  total: number;
  live: number;
  byLabel: Record<string, number>;
}

export interface HemocytometerResult {
  squares: SquareCount[];
  counted: SquareCount[];
  cellsCounted: number;
  liveCounted: number;
  meanPerSquare: number;
  concentration: number;
  liveConcentration: number;
  viability: number;
  cv: number;
  warnings: string[];
}

/** What the chamber counts: the live detections, or the marks of a reference count. */
export type ChamberCell = Pick<Detection, 'x' | 'y' | 'w' | 'h' | 'labelId' | 'deleted'>;

export function countHemocytometer(grid: HemocytometerGrid, detections: readonly ChamberCell[]): HemocytometerResult {
  const squares: SquareCount[] = Array.from({ length: 9 }, (_, index) => ({ index, total: 0, live: 0, byLabel: {} }));
  const live = new Set(grid.liveLabelIds);
  for (const d of detections) {
    if (d.deleted) continue;
    const index = squareAt(grid.box, d.x + d.w / 2, d.y + d.h / 2);
    if (index < 0) continue;
    const square = squares[index];
    square.total += 1;
    if (live.has(d.labelId)) square.live += 1;
    square.byLabel[d.labelId] = (Object.prototype.hasOwnProperty.call(square.byLabel, d.labelId) ? square.byLabel[d.labelId] : 0) + 1;
  }
  const chosen = new Set(grid.squares);
  const counted = squares.filter((s) => chosen.has(s.index));
  const n = counted.length;
  const cellsCounted = counted.reduce((sum, s) => sum + s.total, 0);
  const liveCounted = counted.reduce((sum, s) => sum + s.live, 0);
  const dilution = Number.isFinite(grid.dilution) && grid.dilution > 0 ? grid.dilution : 1;
  const perMl = dilution / SQUARE_VOLUME_ML;
  const meanPerSquare = n > 0 ? cellsCounted / n : NaN;
  const totals = counted.map((s) => s.total);
  const m = mean(totals);
  const cv = n >= 2 && m > 0 ? sampleSd(totals) / m : NaN;

  const warnings: string[] = [];
  if (n === 0) warnings.push(WARN_NO_SQUARE);
  else if (cellsCounted === 0) warnings.push(WARN_NO_CELLS);
  else {
    if (counted.some((s) => s.total < MIN_SQUARE_CELLS)) warnings.push(WARN_FEW_CELLS);
    if (cv > MAX_CV) warnings.push(unevenWarning(cv));
  }
  if (grid.liveLabelIds.length === 0) warnings.push(WARN_NO_LIVE);

  return {
    squares,
    counted,
    cellsCounted,
    liveCounted,
    meanPerSquare,
    concentration: meanPerSquare * perMl,
    liveConcentration: n > 0 ? (liveCounted / n) * perMl : NaN,
    viability: cellsCounted > 0 ? liveCounted / cellsCounted : NaN,
    cv,
    warnings,
  };
}

const SUPERSCRIPT = '⁰¹²³⁴⁵⁶⁷⁸⁹';
const superscript = (e: number) => (e < 0 ? '⁻' : '') + [...String(Math.abs(e))].map((d) => SUPERSCRIPT[Number(d)]).join('');
const mantissaFormat = new Intl.NumberFormat('es-AR', { minimumFractionDigits: 2, maximumFractionDigits: 2, useGrouping: false });

/** "1,25 × 10⁶": two decimals of a mantissa in [1, 10). */
export function formatConcentration(value: number): string {
  if (!Number.isFinite(value)) return '–';
  if (value === 0) return '0';
  let e = Math.floor(Math.log10(Math.abs(value)));
  // log10 can land a hair off at exact powers of ten.
  if (Math.abs(value / 10 ** e) < 1) e -= 1;
  else if (Math.abs(value / 10 ** e) >= 10) e += 1;
  let text = mantissaFormat.format(value / 10 ** e);
  // The mantissa is rounded after the exponent was chosen: 9,995 and above reach "10,00"
  // and belong to the next power.
  if (/^-?10,/.test(text)) {
    e += 1;
    text = mantissaFormat.format(value / 10 ** e);
  }
  return `${text} × 10${superscript(e)}`;
}

const dilutionFormat = new Intl.NumberFormat('es-AR', { maximumFractionDigits: 6, useGrouping: true });

export function formatDilution(dilution: number): string {
  return dilutionFormat.format(dilution);
}

/** "cuadros 1, 3, 7, 9 · dilución 2,5", the squares numbered from 1. */
export function gridAuditText(grid: HemocytometerGrid | null | undefined): string {
  if (!grid) return NO_GRID_TEXT;
  const squares = grid.squares.length > 0 ? grid.squares.map((s) => s + 1).join(', ') : '—';
  return `cuadros ${squares} · dilución ${formatDilution(grid.dilution)}`;
}

/** Toggles a square, keeping the list ascending. */
export function toggleSquare(squares: readonly number[], index: number): number[] {
  return squares.includes(index) ? squares.filter((s) => s !== index) : [...squares, index].sort((a, b) => a - b);
}

/**
 * The grid resized to 3 × 3 mm with `pixelSizeUm` micrometres per pixel, centred where it was
 * and moved inside the image; an error text when it cannot fit.
 */
export function fitGridToCalibration(
  grid: HemocytometerGrid,
  pixelSizeUm: number,
  image: Pick<AnalysisImage, 'width' | 'height'>,
): { grid: HemocytometerGrid } | { error: string } {
  const w = GRID_SIDE_UM / (pixelSizeUm * image.width);
  const h = GRID_SIDE_UM / (pixelSizeUm * image.height);
  if (!(w > 0 && h > 0 && w <= 1 && h <= 1)) return { error: CALIBRATION_TOO_LARGE };
  const cx = grid.box.x + grid.box.w / 2;
  const cy = grid.box.y + grid.box.h / 2;
  const x = Math.min(1 - w, Math.max(0, cx - w / 2));
  const y = Math.min(1 - h, Math.max(0, cy - h / 2));
  return { grid: { ...grid, box: { x, y, w, h } } };
}

export function sameGrid(a: HemocytometerGrid | null | undefined, b: HemocytometerGrid | null | undefined): boolean {
  if (!a || !b) return !a && !b;
  return (
    a.box.x === b.box.x &&
    a.box.y === b.box.y &&
    a.box.w === b.box.w &&
    a.box.h === b.box.h &&
    a.dilution === b.dilution &&
    a.squares.length === b.squares.length &&
    a.squares.every((s, i) => s === b.squares[i]) &&
    a.liveLabelIds.length === b.liveLabelIds.length &&
    a.liveLabelIds.every((s, i) => s === b.liveLabelIds[i])
  );
}
