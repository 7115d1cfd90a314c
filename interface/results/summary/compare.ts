// Differences between two analyses, typically of the same images run with other settings.

import { labelCriteria } from '../../detection';
import type { Label } from '../../projects/types';
import { hasOwn, sameName } from './labels';
import type { AnalysisSummary, LabelTotal, SummaryRow } from './summary';

export interface LabelComparison {
  key: string;
  label: Label;
  totalA: number;
  totalB: number;
  meanA: number;
  meanB: number;
  pctA: number;
  pctB: number;
  delta: number;
  deltaPct: number;
}

export interface TotalsComparison {
  a: number;
  b: number;
  delta: number;
  deltaPct: number;
  meanA: number;
  meanB: number;
}

export interface ImageComparison {
  name: string;
  a: SummaryRow;
  b: SummaryRow;
  delta: number;
}

export interface TraceDiff {
  model: boolean;
  provider: boolean;
  prompt: boolean;
  mode: boolean;
  examples: boolean;
}

export interface AnalysisComparison {
  a: AnalysisSummary;
  b: AnalysisSummary;
  labels: LabelComparison[];
  totals: TotalsComparison;
  images: ImageComparison[];
  traceDiff: TraceDiff;
}

interface LabelPairing {
  key: string;
  a: Label | null;
  b: Label | null;
}

function deltaPct(a: number, b: number): number {
  return a !== 0 ? (b - a) / a : NaN;
}

function pairLabels(a: readonly Label[], b: readonly Label[]): LabelPairing[] {
  const rows: LabelPairing[] = a.map((label) => ({ key: label.id, a: label, b: null }));
  const rest: Label[] = [];
  // Same ids first, so that a label matched by name cannot take the row of a label with its own id.
  for (const label of b) {
    const row = rows.find((r) => r.b === null && r.a?.id === label.id);
    if (row) row.b = label;
    else rest.push(label);
  }
  for (const label of rest) {
    const row = rows.find((r) => r.b === null && r.a !== null && sameName(r.a.name, label.name));
    if (row) row.b = label;
    else rows.push({ key: `b:${label.id}`, a: null, b: label });
  }
  return rows;
}

function side(summary: AnalysisSummary, label: Label | null): Pick<LabelTotal, 'total' | 'mean' | 'pct'> {
  const entry = label ? summary.byLabel.find((e) => e.label.id === label.id) : undefined;
  return entry ?? { total: 0, mean: NaN, pct: 0 };
}

function promptOf(summary: AnalysisSummary): string | undefined {
  return summary.analysis.promptSnapshot ?? summary.trace.promptVersionName;
}

/**
 * Whether the two runs read another prompt: other texts, other label criteria (where both
 * runs kept their labels), or another recorded version, which the row shows side by side.
 */
function promptDiffers(a: AnalysisSummary, b: AnalysisSummary): boolean {
  if (promptOf(a) !== promptOf(b)) return true;
  if ((a.trace.promptVersionName ?? '') !== (b.trace.promptVersionName ?? '')) return true;
  const la = a.analysis.labelsSnapshot;
  const lb = b.analysis.labelsSnapshot;
  return la !== undefined && lb !== undefined && labelCriteria(la) !== labelCriteria(lb);
}

export function compareAnalyses(a: AnalysisSummary, b: AnalysisSummary): AnalysisComparison {
  const labels = pairLabels(a.labels, b.labels).map((row): LabelComparison => {
    const sa = side(a, row.a);
    const sb = side(b, row.b);
    return {
      key: row.key,
      label: (row.a ?? row.b) as Label,
      totalA: sa.total,
      totalB: sb.total,
      meanA: sa.mean,
      meanB: sb.mean,
      pctA: sa.pct,
      pctB: sb.pct,
      delta: sb.total - sa.total,
      deltaPct: deltaPct(sa.total, sb.total),
    };
  });

  const byName: Record<string, SummaryRow> = {};
  for (const row of b.rows) byName[row.image.name] = row;
  const images: ImageComparison[] = a.rows
    .filter((row) => hasOwn(byName, row.image.name))
    .map((row) => {
      const other = byName[row.image.name];
      return { name: row.image.name, a: row, b: other, delta: other.total - row.total };
    });

  return {
    a,
    b,
    labels,
    totals: {
      a: a.total,
      b: b.total,
      delta: b.total - a.total,
      deltaPct: deltaPct(a.total, b.total),
      meanA: a.totalMean,
      meanB: b.totalMean,
    },
    images,
    traceDiff: {
      model: a.trace.model !== b.trace.model,
      provider: a.trace.provider !== b.trace.provider,
      prompt: promptDiffers(a, b),
      mode: (a.analysis.mode ?? 'cloud') !== (b.analysis.mode ?? 'cloud'),
      examples: a.trace.exampleCount !== b.trace.exampleCount,
    },
  };
}
