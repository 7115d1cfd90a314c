// Counts of one analysis per image and per label, and how much of the AI's answer was corrected.

import type { Analysis, AnalysisImage, Label, TokenUsage } from '../../projects/types';
import { mean, sampleSd } from '../../ground/format';
import { NO_LABEL, NO_LABEL_ID, addCount, countIn, hasOwn, sameName } from './labels';
import { tallyDetections } from './tally';

export interface SummaryRow {
  image: AnalysisImage;
  /** Live detections per summary label id; every summary label is present. */
  counts: Record<string, number>;
  total: number;
}

export interface LabelTotal {
  label: Label;
  total: number;
  pct: number;
  mean: number;
  sd: number;
  perImage: number[];
}

export interface HistogramBin {
  from: number;
  to: number;
  count: number;
}

export interface LabelQuality {
  label: Label;
  considered: number;
  corrected: number;
  rate: number;
}

export interface SummaryQuality {
  aiTotal: number;
  aiDeleted: number;
  aiRelabeled: number;
  manualAdded: number;
  corrected: number;
  considered: number;
  rate: number;
  byLabel: LabelQuality[];
  errorImages: AnalysisImage[];
  /** Analysed images whose answer had issues that may have cost cells (unknown labels and the like). */
  issueImages: AnalysisImage[];
}

export interface AnalysisTrace {
  provider: Analysis['provider'];
  model: string | undefined;
  promptVersionName: string | undefined;
  exampleCount: number | undefined;
  startedAt: number | undefined;
  finishedAt: number | undefined;
  durationMs: number | undefined;
  usage: TokenUsage | undefined;
}

export const hasIssues = (image: Pick<AnalysisImage, 'status' | 'issues'>): boolean => image.status === 'done' && (image.issues?.length ?? 0) > 0;

export interface AnalysisSummary {
  analysis: Analysis;
  labels: Label[];
  rows: SummaryRow[];
  imageCount: number;
  doneCount: number;
  pendingCount: number;
  errorCount: number;
  /** Analysed images with issues: their counts may be short, so "Sin errores" is not said of them. */
  issueCount: number;
  total: number;
  byLabel: LabelTotal[];
  totalMean: number;
  totalSd: number;
  histogram: HistogramBin[];
  quality: SummaryQuality;
  trace: AnalysisTrace;
}

type SummarySource = Pick<Analysis, 'images' | 'labelsSnapshot'>;

export function summaryLabels(analysis: SummarySource, projectLabels: readonly Label[]): Label[] {
  const snapshot = analysis.labelsSnapshot ?? [];
  const list: Label[] = [...(snapshot.length > 0 ? snapshot : projectLabels)];
  const live = new Set<string>();
  for (const image of analysis.images) for (const id of tallyDetections(image.detections).live.keys()) live.add(id);
  const listed = new Set(list.map((l) => l.id));
  for (const label of projectLabels) {
    if (!listed.has(label.id) && live.has(label.id)) {
      list.push(label);
      listed.add(label.id);
    }
  }
  if ([...live].some((id) => !listed.has(id))) list.push(NO_LABEL);
  return list;
}

export function niceStep(range: number, count = 5): number {
  if (!(range > 0)) return 1;
  const raw = range / count;
  const magnitude = 10 ** Math.floor(Math.log10(raw));
  const f = raw / magnitude;
  const factor = f <= 1 ? 1 : f <= 2 ? 2 : f <= 5 ? 5 : 10;
  return factor * magnitude;
}

export function countHistogram(values: readonly number[]): HistogramBin[] {
  if (values.length === 0) return [];
  // Folds rather than Math.min(...values), whose spread overflows the stack on long lists.
  const min = values.reduce((lo, v) => Math.min(lo, v), Infinity);
  const max = values.reduce((hi, v) => Math.max(hi, v), -Infinity);
  const k = Math.min(10, Math.max(3, Math.ceil(Math.sqrt(values.length))));
  const span = max - min || max || 1;
  const width = Math.max(1, Math.ceil(niceStep(span, k)));
  const start = Math.floor(min / width) * width;
  const bins: HistogramBin[] = [];
  for (let from = start; from <= max; from += width) bins.push({ from, to: from + width - 1, count: 0 });
  for (const v of values) bins[Math.min(bins.length - 1, Math.floor((v - start) / width))].count += 1;
  return bins;
}

export function hasResults(analysis: Pick<Analysis, 'images'>): boolean {
  return analysis.images.some((image) => image.status === 'done');
}

export function countForLabel(
  row: Pick<SummaryRow, 'counts'>,
  labels: readonly Pick<Label, 'id' | 'name'>[],
  label: Pick<Label, 'id' | 'name'>,
): number {
  const match = labels.find((l) => l.id === label.id) ?? labels.find((l) => sameName(l.name, label.name));
  return match ? countIn(row.counts, match.id) : 0;
}

function emptyQuality(label: Label): LabelQuality {
  return { label, considered: 0, corrected: 0, rate: NaN };
}

export function summarizeAnalysis(analysis: Analysis, projectLabels: readonly Label[]): AnalysisSummary {
  const labels = summaryLabels(analysis, projectLabels);
  const ids = new Set(labels.map((l) => l.id));
  const mapped = (id: string) => (ids.has(id) ? id : NO_LABEL_ID);
  const done = analysis.images.filter((image) => image.status === 'done');
  const doneTallies = done.map((image) => tallyDetections(image.detections));

  const rows: SummaryRow[] = done.map((image, i) => {
    const counts: Record<string, number> = {};
    for (const label of labels) counts[label.id] = 0;
    const tally = doneTallies[i];
    for (const [id, n] of tally.live) addCount(counts, mapped(id), n);
    return { image, counts, total: tally.total };
  });

  const totals = rows.map((r) => r.total);
  const grand = totals.reduce((s, v) => s + v, 0);
  const byLabel: LabelTotal[] = labels.map((label) => {
    const perImage = rows.map((r) => countIn(r.counts, label.id));
    const total = perImage.reduce((s, v) => s + v, 0);
    return { label, total, pct: grand > 0 ? total / grand : 0, mean: mean(perImage), sd: sampleSd(perImage), perImage };
  });

  const qualityByLabel: Record<string, LabelQuality> = {};
  for (const label of labels) qualityByLabel[label.id] = emptyQuality(label);
  // A label outside the summary maps to "__none__", which is absent when no live detection
  // needed it; such a detection still counts in the overall figures.
  const bucket = (id: string): LabelQuality | null => {
    const key = mapped(id);
    return hasOwn(qualityByLabel, key) ? qualityByLabel[key] : null;
  };
  let aiTotal = 0;
  let aiDeleted = 0;
  let aiRelabeled = 0;
  let manualAdded = 0;
  for (const tally of doneTallies) {
    aiTotal += tally.aiTotal;
    aiDeleted += tally.aiDeleted;
    aiRelabeled += tally.aiRelabeled;
    manualAdded += tally.manualAdded;
    for (const [id, n] of tally.considered) {
      const entry = bucket(id);
      if (entry) entry.considered += n;
    }
    for (const [id, n] of tally.corrected) {
      const entry = bucket(id);
      if (entry) entry.corrected += n;
    }
  }
  const rate = (corrected: number, considered: number) => (considered > 0 ? corrected / considered : NaN);
  const qualityRows = labels.map((label) => {
    const q = qualityByLabel[label.id];
    return { ...q, rate: rate(q.corrected, q.considered) };
  });
  const corrected = aiDeleted + aiRelabeled + manualAdded;
  const considered = aiTotal + manualAdded;

  return {
    analysis,
    labels,
    rows,
    imageCount: analysis.images.length,
    doneCount: done.length,
    pendingCount: analysis.images.filter((i) => i.status === 'pending' || i.status === 'running').length,
    errorCount: analysis.images.filter((i) => i.status === 'error').length,
    issueCount: analysis.images.filter(hasIssues).length,
    total: grand,
    byLabel,
    totalMean: mean(totals),
    totalSd: sampleSd(totals),
    histogram: countHistogram(totals),
    quality: {
      aiTotal,
      aiDeleted,
      aiRelabeled,
      manualAdded,
      corrected,
      considered,
      rate: rate(corrected, considered),
      byLabel: qualityRows,
      errorImages: analysis.images.filter((i) => i.status === 'error'),
      issueImages: analysis.images.filter(hasIssues),
    },
    trace: {
      provider: analysis.provider,
      model: analysis.model,
      promptVersionName: analysis.promptVersionName,
      exampleCount: analysis.exampleCount,
      startedAt: analysis.startedAt,
      finishedAt: analysis.finishedAt,
      durationMs: analysis.durationMs,
      usage: analysis.usage,
    },
  };
}
