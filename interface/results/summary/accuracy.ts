// Agreement between the AI's detections and a hand count of the same image.

import type { Analysis, AnalysisImage, Box, Label, ReferenceMark } from '../../projects/types';
import { formatInt, mean } from '../../ground/format';
import { addCount, countIn, deletedLabel, hasOwn } from './labels';

export type AccuracyMode = 'original' | 'corrected';

export interface AccuracyOptions {
  iou: number;
  mode: AccuracyMode;
}

export const DEFAULT_ACCURACY_OPTIONS: Readonly<AccuracyOptions> = Object.freeze({ iou: 0.3, mode: 'original' });

export interface ComparisonShape extends Box {
  labelId: string;
}

/** Index into the hand marks, index into the AI shapes, their IoU. */
export type MatchPair = [hand: number, ai: number, iou: number];

export interface MatchResult {
  pairs: MatchPair[];
  missed: number[];
  extra: number[];
}

export type CountMap = Record<string, number>;
export type ConfusionMap = Record<string, Record<string, number>>;

export interface ImageAccuracy {
  imageId: string;
  name: string;
  tp: number;
  fn: number;
  fp: number;
  manual: number;
  ai: number;
  labelMatches: number;
  manualByLabel: CountMap;
  aiByLabel: CountMap;
  confusion: ConfusionMap;
}

export interface LabelAccuracy {
  label: Label;
  manual: number;
  ai: number;
  error: number;
  pctError: number;
  mae: number;
  agreement: number;
}

export interface AccuracyReport {
  options: AccuracyOptions;
  images: ImageAccuracy[];
  incomplete: number;
  tp: number;
  fn: number;
  fp: number;
  manual: number;
  ai: number;
  precision: number;
  recall: number;
  f1: number;
  labelAccuracy: number;
  labels: Label[];
  perLabel: LabelAccuracy[];
  confusion: ConfusionMap;
  meanAbsPctError: number;
  bias: number;
  pearson: number;
}

export function comparisonShapes(image: Pick<AnalysisImage, 'detections'>, mode: AccuracyMode): ComparisonShape[] {
  const shape = (d: Box, labelId: string): ComparisonShape => ({ x: d.x, y: d.y, w: d.w, h: d.h, shape: d.shape, labelId });
  if (mode === 'corrected') {
    return image.detections.filter((d) => !d.deleted).map((d) => shape(d, d.labelId));
  }
  // The AI's own answer: what it proposed, before the user deleted or relabelled anything.
  return image.detections.filter((d) => d.source === 'ai').map((d) => shape(d, d.aiLabelId ?? d.labelId));
}

type Rect = Pick<Box, 'x' | 'y' | 'w' | 'h'>;

export function boxIou(a: Rect, b: Rect): number {
  const ix = Math.max(0, Math.min(a.x + a.w, b.x + b.w) - Math.max(a.x, b.x));
  const iy = Math.max(0, Math.min(a.y + a.h, b.y + b.h) - Math.max(a.y, b.y));
  const intersection = ix * iy;
  const union = a.w * a.h + b.w * b.h - intersection;
  return union > 0 ? intersection / union : 0;
}

export function centerInside(a: Rect, b: Rect): boolean {
  const cx = a.x + a.w / 2;
  const cy = a.y + a.h / 2;
  return b.x <= cx && cx <= b.x + b.w && b.y <= cy && cy <= b.y + b.h;
}

export function matchShapes(hand: readonly Rect[], ai: readonly Rect[], threshold: number): MatchResult {
  const candidates: MatchPair[] = [];
  hand.forEach((h, i) => {
    ai.forEach((a, j) => {
      const o = boxIou(h, a);
      // Shapes that do not overlap are never one cell, even with a threshold of 0. A small cell
      // drawn a little larger by one side has a low IoU yet is plainly the same cell.
      if (o > 0 && (o >= threshold || (centerInside(h, a) && centerInside(a, h)))) candidates.push([i, j, o]);
    });
  });
  // Array.prototype.sort is stable, so equal overlaps keep hand-then-AI generation order.
  candidates.sort((p, q) => q[2] - p[2]);
  const handTaken = new Set<number>();
  const aiTaken = new Set<number>();
  const pairs: MatchPair[] = [];
  for (const c of candidates) {
    if (handTaken.has(c[0]) || aiTaken.has(c[1])) continue;
    handTaken.add(c[0]);
    aiTaken.add(c[1]);
    pairs.push(c);
  }
  return {
    pairs,
    missed: hand.map((_, i) => i).filter((i) => !handTaken.has(i)),
    extra: ai.map((_, j) => j).filter((j) => !aiTaken.has(j)),
  };
}

function countByLabel(items: readonly { labelId: string }[]): CountMap {
  const counts: CountMap = {};
  for (const item of items) addCount(counts, item.labelId);
  return counts;
}

function addConfusion(confusion: ConfusionMap, hand: string, ai: string, n: number): void {
  if (!hasOwn(confusion, hand)) confusion[hand] = {};
  addCount(confusion[hand], ai, n);
}

export function imageAccuracy(
  image: Pick<AnalysisImage, 'id' | 'name' | 'detections' | 'reference'>,
  options: AccuracyOptions = DEFAULT_ACCURACY_OPTIONS,
): ImageAccuracy | null {
  if (!image.reference) return null;
  const marks: readonly ReferenceMark[] = image.reference.marks;
  const shapes = comparisonShapes(image, options.mode);
  const match = matchShapes(marks, shapes, options.iou);
  const confusion: ConfusionMap = {};
  let labelMatches = 0;
  for (const [i, j] of match.pairs) {
    const hand = marks[i].labelId;
    const ai = shapes[j].labelId;
    addConfusion(confusion, hand, ai, 1);
    if (hand === ai) labelMatches += 1;
  }
  return {
    imageId: image.id,
    name: image.name,
    tp: match.pairs.length,
    fn: match.missed.length,
    fp: match.extra.length,
    manual: marks.length,
    ai: shapes.length,
    labelMatches,
    manualByLabel: countByLabel(marks),
    aiByLabel: countByLabel(shapes),
    confusion,
  };
}

// An image record never changes in place: its accuracy under given options is kept while the
// record lives, so an edit elsewhere in the analysis matches no shapes again.
const kept = new WeakMap<object, Map<string, ImageAccuracy>>();

function keptImageAccuracy(image: AnalysisImage, options: AccuracyOptions): ImageAccuracy {
  const key = `${options.iou}|${options.mode}`;
  let byOptions = kept.get(image);
  if (!byOptions) kept.set(image, (byOptions = new Map()));
  let value = byOptions.get(key);
  if (!value) byOptions.set(key, (value = imageAccuracy(image, options) as ImageAccuracy));
  return value;
}

function ratio(a: number, b: number): number {
  return b > 0 ? a / b : NaN;
}

export function pearson(xs: readonly number[], ys: readonly number[]): number {
  const n = Math.min(xs.length, ys.length);
  if (n < 3) return NaN;
  const mx = mean(xs.slice(0, n));
  const my = mean(ys.slice(0, n));
  let sxy = 0;
  let sxx = 0;
  let syy = 0;
  for (let i = 0; i < n; i += 1) {
    const dx = xs[i] - mx;
    const dy = ys[i] - my;
    sxy += dx * dy;
    sxx += dx * dx;
    syy += dy * dy;
  }
  if (sxx === 0 || syy === 0) return NaN;
  return sxy / Math.sqrt(sxx * syy);
}

function sum(values: readonly number[]): number {
  let s = 0;
  for (const v of values) s += v;
  return s;
}

export function referenceAccuracy(
  analysis: Pick<Analysis, 'images'>,
  labels: readonly Label[],
  options: AccuracyOptions = DEFAULT_ACCURACY_OPTIONS,
): AccuracyReport {
  const referenced = analysis.images.filter((image) => image.status === 'done' && image.reference);
  const complete = referenced.filter((image) => image.reference?.complete === true);
  const images = complete.map((image) => keptImageAccuracy(image, options));

  const tp = sum(images.map((im) => im.tp));
  const fn = sum(images.map((im) => im.fn));
  const fp = sum(images.map((im) => im.fp));
  const precision = ratio(tp, tp + fp);
  const recall = ratio(tp, tp + fn);
  const f1 = precision + recall > 0 ? (2 * precision * recall) / (precision + recall) : NaN;

  const list: Label[] = [...labels];
  const known = new Set(list.map((l) => l.id));
  const meet = (id: string) => {
    if (known.has(id)) return;
    known.add(id);
    list.push(deletedLabel(id));
  };
  // Walk the marks themselves rather than the count maps' keys: object key order puts
  // integer-like ids first, which would reorder the rows.
  complete.forEach((image) => {
    for (const mark of image.reference?.marks ?? []) meet(mark.labelId);
    for (const shape of comparisonShapes(image, options.mode)) meet(shape.labelId);
  });

  const confusion: ConfusionMap = {};
  for (const im of images) {
    for (const hand of Object.keys(im.confusion)) {
      for (const ai of Object.keys(im.confusion[hand])) addConfusion(confusion, hand, ai, im.confusion[hand][ai]);
    }
  }

  const given = new Set(labels.map((l) => l.id));
  const perLabel: LabelAccuracy[] = [];
  for (const label of list) {
    const manual = sum(images.map((im) => countIn(im.manualByLabel, label.id)));
    const ai = sum(images.map((im) => countIn(im.aiByLabel, label.id)));
    if (manual === 0 && ai === 0 && !given.has(label.id)) continue;
    const row = hasOwn(confusion, label.id) ? confusion[label.id] : {};
    const error = ai - manual;
    perLabel.push({
      label,
      manual,
      ai,
      error,
      pctError: ratio(error, manual),
      mae: mean(images.map((im) => Math.abs(countIn(im.aiByLabel, label.id) - countIn(im.manualByLabel, label.id)))),
      agreement: ratio(countIn(row, label.id), sum(Object.values(row))),
    });
  }

  return {
    options: { ...options },
    images,
    incomplete: referenced.length - complete.length,
    tp,
    fn,
    fp,
    manual: sum(images.map((im) => im.manual)),
    ai: sum(images.map((im) => im.ai)),
    precision,
    recall,
    f1,
    labelAccuracy: ratio(sum(images.map((im) => im.labelMatches)), tp),
    labels: list,
    perLabel,
    confusion,
    meanAbsPctError: mean(images.filter((im) => im.manual > 0).map((im) => Math.abs(im.ai - im.manual) / im.manual)),
    bias: mean(images.map((im) => im.ai - im.manual)),
    pearson: pearson(
      images.map((im) => im.manual),
      images.map((im) => im.ai),
    ),
  };
}

export function accuracySentence(report: Pick<AccuracyReport, 'manual' | 'tp' | 'fn' | 'fp' | 'images'>): string {
  const n = report.images.length;
  const images = n === 1 ? '1 imagen' : `${formatInt(n)} imágenes`;
  const pct = report.manual > 0 ? Math.round((report.tp / report.manual) * 100) : 0;
  const missed = report.fn === 1 ? 'pasó 1' : `pasaron ${formatInt(report.fn)}`;
  return (
    `De ${formatInt(report.manual)} células contadas a mano en ${images}, la IA encontró ` +
    `${formatInt(report.tp)} (${formatInt(pct)} %), se le ${missed} e inventó ${formatInt(report.fp)}.`
  );
}
