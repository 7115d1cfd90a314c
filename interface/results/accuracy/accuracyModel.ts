// Numbers and texts of the accuracy view that do not need a screen.

import { formatInt, formatOneDecimal, pluralize } from '../../ground/format';
import type { AccuracyReport, ImageAccuracy } from '../summary/accuracy';
import { hasOwn } from '../summary/labels';

export const IOU_CHOICES = [0.1, 0.3, 0.5] as const;

export function iouText(iou: number): string {
  return `IoU ≥ ${String(iou).replace('.', ',')}`;
}

/** The scatter's axis: the smallest of 1, 2, 5 or 10 × 10^⌊log10(m/4)⌋ that is at least m/4. */
export function scatterAxis(largest: number): { step: number; max: number; ticks: number[] } {
  const m = Math.max(1, largest);
  const quarter = m / 4;
  const magnitude = 10 ** Math.floor(Math.log10(quarter));
  const step = [1, 2, 5, 10].map((f) => f * magnitude).find((s) => s >= quarter - 1e-12) ?? 10 * magnitude;
  const count = Math.ceil(m / step - 1e-9);
  const ticks = Array.from({ length: count + 1 }, (_, i) => Number((i * step).toPrecision(12)));
  return { step, max: ticks[ticks.length - 1], ticks };
}

export const SCATTER = { width: 320, height: 230 };

export function scatterPoint(manual: number, ai: number, max: number): { x: number; y: number } {
  return { x: 38 + (manual / max) * 272, y: 200 - (ai / max) * 190 };
}

export function scatterCaption(image: ImageAccuracy | null): string {
  if (!image) return 'Sobre la diagonal: la IA cuenta igual que vos. Clic en un punto abre la imagen.';
  return `${image.name}: manual ${formatInt(image.manual)} · IA ${formatInt(image.ai)} · ${formatInt(image.fn)} se le pasaron · ${formatInt(image.fp)} inventadas`;
}

export function biasText(report: Pick<AccuracyReport, 'bias' | 'pearson'>): string {
  const sign = report.bias >= 0 ? '+' : '';
  const r = Number.isFinite(report.pearson) ? ` · r = ${report.pearson.toFixed(2).replace('.', ',')}` : '';
  return `Sesgo ${sign}${formatOneDecimal(report.bias)} células por imagen${r}`;
}

export function countedDetail(report: Pick<AccuracyReport, 'images' | 'incomplete'>): string {
  const n = report.images.length;
  const base = `${pluralize(n, 'imagen contada', 'imágenes contadas')} a mano`;
  return report.incomplete > 0 ? `${base} · ${formatInt(report.incomplete)} sin completar` : base;
}

export function startedNote(incomplete: number): string {
  if (incomplete <= 0) return '';
  const images = pluralize(incomplete, 'imagen empezada', 'imágenes empezadas');
  return ` Tenés ${images} sin marcar como completa.`;
}

/**
 * Complete references without a single mark: every AI shape on them counts as invented. That
 * is right for an empty field and wrong for a box ticked by mistake, so the view says which.
 */
export function emptyReferenceNote(report: Pick<AccuracyReport, 'images'>): string | null {
  const empty = report.images.filter((im) => im.manual === 0);
  if (empty.length === 0) return null;
  const invented = empty.reduce((s, im) => s + im.fp, 0);
  const which =
    empty.length === 1 ? `La imagen ${empty[0].name} está marcada completa` : `${formatInt(empty.length)} imágenes están marcadas completas`;
  return `${which} sin ninguna marca: ${formatInt(invented)} ${invented === 1 ? 'detección de la IA cuenta' : 'detecciones de la IA cuentan'} como inventadas. Si había células, desmarcá «Marqué todas las células de esta imagen» y contalas.`;
}

export interface ConfusionGrid {
  rows: string[];
  columns: string[];
  largest: number;
}

export function confusionGrid(report: Pick<AccuracyReport, 'labels' | 'confusion'>): ConfusionGrid {
  const { confusion } = report;
  const rows = report.labels.map((l) => l.id).filter((id) => hasOwn(confusion, id));
  const columns = report.labels.map((l) => l.id).filter((id) => rows.some((r) => hasOwn(confusion[r], id)));
  let largest = 0;
  for (const r of rows) for (const c of Object.keys(confusion[r])) largest = Math.max(largest, confusion[r][c]);
  return { rows, columns, largest };
}

/** Background of a confusion cell: the diagonal in the accent colour, confusions in the warning colour. */
export function confusionTint(n: number, largest: number, diagonal: boolean): string | undefined {
  if (n === 0 || largest === 0) return undefined;
  const pct = diagonal ? 12 + (30 * n) / largest : 8 + (25 * n) / largest;
  return `color-mix(in srgb, var(${diagonal ? '--accent' : '--warn'}) ${pct.toFixed(1)}%, transparent)`;
}
