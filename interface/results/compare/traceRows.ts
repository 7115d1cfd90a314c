// The traceability rows that set two analyses side by side, with the rows that differ marked.

import type { DetectionMode, ModelPrice } from '../../projects/types';
import { getProvider } from '../../providers/catalog';
import { costUsd, formatUsd } from '../../providers/prices';
import { formatDateTime, formatDuration, formatInt } from '../../ground/format';
import { effectivePrice } from '../export/tables';
import type { AnalysisComparison } from '../summary/compare';
import type { AnalysisSummary } from '../summary/summary';

export const MODE_TEXT: Record<DetectionMode, string> = {
  cloud: 'IA en la nube',
  hybrid: 'Híbrido',
  local: 'Local (Cellpose)',
};

export interface TraceRow {
  name: string;
  a: string;
  b: string;
  different: boolean;
}

const DASH = '–';

export function providerName(provider: string | undefined): string {
  return (provider && getProvider(provider)?.name) || DASH;
}

/** Total cost and cost per done image, or null when the price is unknown. */
export function analysisCost(summary: AnalysisSummary, prices: Readonly<Record<string, ModelPrice>>) {
  const { price } = effectivePrice(summary, prices);
  const total = summary.analysis.spentUsd ?? costUsd(summary.trace.usage ?? { inputTokens: 0, outputTokens: 0 }, price);
  if (total === undefined) return null;
  return { total, perImage: total / Math.max(1, summary.doneCount) };
}

export function comparisonTraceRows(comparison: AnalysisComparison, prices: Readonly<Record<string, ModelPrice>>): TraceRow[] {
  const { a, b, traceDiff } = comparison;
  const both = (f: (s: AnalysisSummary) => string) => ({ a: f(a), b: f(b) });
  const costA = analysisCost(a, prices);
  const costB = analysisCost(b, prices);
  const costText = (c: ReturnType<typeof analysisCost>) => (c ? `${formatUsd(c.total)} · ${formatUsd(c.perImage)}/img` : DASH);
  const tokens = (s: AnalysisSummary) => `${formatInt(s.trace.usage?.inputTokens ?? 0)} / ${formatInt(s.trace.usage?.outputTokens ?? 0)}`;
  return [
    { name: 'Proveedor', ...both((s) => providerName(s.trace.provider)), different: traceDiff.provider },
    { name: 'Modelo', ...both((s) => s.trace.model || DASH), different: traceDiff.model },
    { name: 'Modo de detección', ...both((s) => MODE_TEXT[s.analysis.mode ?? 'cloud']), different: traceDiff.mode },
    { name: 'Versión del prompt', ...both((s) => s.trace.promptVersionName || DASH), different: traceDiff.prompt },
    {
      name: 'Ejemplos de entrenamiento',
      ...both((s) => (s.trace.exampleCount === undefined ? DASH : formatInt(s.trace.exampleCount))),
      different: traceDiff.examples,
    },
    { name: 'Fecha', ...both((s) => (s.trace.startedAt ? formatDateTime(s.trace.startedAt) : DASH)), different: false },
    { name: 'Imágenes analizadas', ...both((s) => formatInt(s.doneCount)), different: a.doneCount !== b.doneCount },
    { name: 'Duración', ...both((s) => formatDuration(s.trace.durationMs ?? 0)), different: false },
    { name: 'Tokens (entrada / salida)', ...both(tokens), different: false },
    {
      name: 'Costo (total · por imagen)',
      a: costText(costA),
      b: costText(costB),
      different: costA !== null && costB !== null && Math.abs(costA.perImage - costB.perImage) > 1e-6,
    },
  ];
}
