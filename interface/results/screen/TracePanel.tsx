import { memo } from 'react';
import type { ModelPrice } from '../../projects/types';
import { formatUsd } from '../../providers/prices';
import { formatDateTime, formatDuration, formatInt } from '../../ground/format';
import { ResultSection } from '../charts/ResultSection';
import { analysisCost, providerName } from '../compare/traceRows';
import { effectivePrice, runSettingsRows } from '../export/tables';
import type { AnalysisSummary } from '../summary/summary';

const DASH = '–';

export function costText(summary: AnalysisSummary, prices: Readonly<Record<string, ModelPrice>>): string {
  const cost = analysisCost(summary, prices);
  if (!cost) return 'Precio desconocido · cargalo en Configuración';
  const cap = typeof summary.analysis.costCapUsd === 'number' ? ` · tope ${formatUsd(summary.analysis.costCapUsd)}` : '';
  const current = effectivePrice(summary, prices).source === 'lookup' ? ' · precio actual del modelo' : '';
  return `${formatUsd(cost.total)} · ${formatUsd(cost.perImage)} por imagen${cap}${current}`;
}

export function traceRows(summary: AnalysisSummary, prices: Readonly<Record<string, ModelPrice>>): [string, string][] {
  const { trace, analysis } = summary;
  const usage = trace.usage ?? { calls: 0, inputTokens: 0, outputTokens: 0 };
  const settings = runSettingsRows(analysis)
    .filter(([name]) => !name.startsWith('Prompt:'))
    .map(([name, value]): [string, string] => [name, value === null ? DASH : String(value)]);
  return [
    ['Proveedor', providerName(trace.provider)],
    ['Modelo', trace.model || DASH],
    ['Versión del prompt', trace.promptVersionName || DASH],
    ['Ejemplos de entrenamiento', trace.exampleCount === undefined ? DASH : formatInt(trace.exampleCount)],
    ...settings,
    ['Fecha', trace.startedAt ? formatDateTime(trace.startedAt) : DASH],
    ['Duración', formatDuration(trace.durationMs ?? 0)],
    ['Estado', analysis.locked ? `Bloqueado por ${analysis.locked.by} el ${formatDateTime(analysis.locked.at)}` : 'Abierto (admite correcciones)'],
    ['Llamadas al modelo', formatInt(usage.calls)],
    ['Tokens de entrada', formatInt(usage.inputTokens)],
    ['Tokens de salida', formatInt(usage.outputTokens)],
    ['Costo', costText(summary, prices)],
  ];
}

export const TracePanel = memo(function TracePanel({ summary, prices }: { summary: AnalysisSummary; prices: Readonly<Record<string, ModelPrice>> }) {
  return (
    <ResultSection title="Trazabilidad" detail="Con qué se obtuvieron estos números">
      <dl className="rs-trace">
        {traceRows(summary, prices).map(([name, value]) => (
          <div key={name} style={{ display: 'contents' }}>
            <dt className="muted">{name}</dt>
            <dd>{value}</dd>
          </div>
        ))}
      </dl>
    </ResultSection>
  );
});
