// Quantities the journal follows and the result line of a finished analysis. Summaries
// are kept per analysis object: records are replaced on change, never edited, so the
// same object always has the same summary and a save recomputes only what changed.

import { referenceAccuracy, summarizeAnalysis, type AnalysisSummary } from '../../results/summary';
import { pluralize } from '../../ground/format';
import type { Analysis, Label, Project } from '../types';

const summaries = new WeakMap<Analysis, { labels: readonly Label[]; summary: AnalysisSummary }>();

export function cachedSummary(analysis: Analysis, labels: readonly Label[]): AnalysisSummary {
  const hit = summaries.get(analysis);
  if (hit && hit.labels === labels) return hit.summary;
  const summary = summarizeAnalysis(analysis, labels);
  summaries.set(analysis, { labels, summary });
  return summary;
}

export interface ReferenceFigures {
  images: number;
  recall: number;
  precision: number;
  f1: number;
}

const figures = new WeakMap<Analysis, ReferenceFigures>();

/**
 * How the AI did against the complete hand counts, with the default options. These
 * figures do not depend on the label list, so one computation serves every reader.
 */
export function referenceFigures(analysis: Analysis, labels: readonly Label[]): ReferenceFigures {
  const hit = figures.get(analysis);
  if (hit) return hit;
  const r = referenceAccuracy(analysis, labels);
  const out = { images: r.images.length, recall: r.recall, precision: r.precision, f1: r.f1 };
  figures.set(analysis, out);
  return out;
}

/** AI detections deleted or relabelled by hand, plus the cells added by hand. */
export function countCorrections(analysis: Pick<Analysis, 'images'>): number {
  let n = 0;
  for (const image of analysis.images) {
    for (const d of image.detections) {
      if (d.source === 'ai') {
        if (d.deleted || (d.aiLabelId !== undefined && d.aiLabelId !== d.labelId)) n += 1;
      } else if (!d.deleted) {
        n += 1;
      }
    }
  }
  return n;
}

export function countCompleteReferences(analysis: Pick<Analysis, 'images'>): number {
  return analysis.images.filter((image) => image.reference?.complete === true).length;
}

/** "3 imágenes, 120 células (Viva 100, Muerta 20), 1 con error". */
export function analysisResultText(analysis: Analysis, project: Pick<Project, 'labels'>): string {
  const s = cachedSummary(analysis, project.labels);
  let text = `${pluralize(s.doneCount, 'imagen', 'imágenes')}, ${pluralize(s.total, 'célula', 'células')}`;
  const present = s.byLabel.filter((l) => l.total > 0);
  if (present.length > 0) text += ` (${present.map((l) => `${l.label.name} ${l.total}`).join(', ')})`;
  if (s.errorCount > 0) text += `, ${s.errorCount} con error`;
  return text;
}
