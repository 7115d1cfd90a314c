import { useEffect, useState } from 'react';
import type { Analysis } from '../../projects/types';
import { formatUsd } from '../../providers/prices';
import { formatDuration, formatInt, pluralize } from '../../ground/format';
import { countImageStatuses } from '../records';
import { toCents } from '../runner/stops';

export interface BatchProgressProps {
  analysis: Analysis;
  thisRuns: boolean;
  pauseRequested: boolean;
  cancelRequested: boolean;
  spent: number | undefined;
}

/** The run's time so far: what earlier runs took plus, while this one runs, the time since the view saw it start. */
function useElapsed(durationMs: number, running: boolean): number {
  const [since, setSince] = useState<number | null>(null);
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    if (!running) {
      setSince(null);
      return;
    }
    setSince(Date.now());
    const timer = setInterval(() => setNow(Date.now()), 1000);
    return () => clearInterval(timer);
  }, [running]);
  return durationMs + (running && since !== null ? Math.max(0, now - since) : 0);
}

export function BatchProgress({ analysis, thisRuns, pauseRequested, cancelRequested, spent }: BatchProgressProps) {
  const counts = countImageStatuses(analysis);
  const all = analysis.images.length;
  const finished = counts.done + counts.error;
  const paused = analysis.status === 'paused' && !thisRuns;
  const elapsed = useElapsed(analysis.durationMs ?? 0, thisRuns);
  const usage = analysis.usage;
  const cap = analysis.costCapUsd;
  const overCap = spent !== undefined && cap !== undefined && toCents(spent) >= toCents(cap);
  let right = '';
  if (thisRuns && pauseRequested) right = 'Pausando al terminar las imágenes en curso…';
  else if (thisRuns && cancelRequested) right = 'Cancelando…';
  else if (paused) right = `Pausado · ${pluralize(counts.pending, 'imagen pendiente', 'imágenes pendientes')}`;
  return (
    <div style={{ display: 'flex', flexDirection: 'column', gap: 6 }} aria-label="Progreso del análisis">
      <div className="progress" role="progressbar" aria-valuemin={0} aria-valuemax={all} aria-valuenow={finished}>
        <div style={{ width: `${(finished / all) * 100}%`, background: paused ? 'var(--warn)' : undefined }} />
      </div>
      <div style={{ display: 'flex', gap: 12, fontSize: 12, alignItems: 'center' }} className="muted">
        <span data-progress>
          {formatInt(finished)} / {formatInt(all)} imágenes
        </span>
        <span>{formatDuration(elapsed)}</span>
        {usage && <span>{formatInt(usage.inputTokens + usage.outputTokens)} tokens</span>}
        {spent !== undefined && analysis.mode !== 'local' && (
          <span title="Costo estimado con los precios de Configuración" style={overCap ? { color: 'var(--warn)' } : undefined}>
            {formatUsd(spent)}
            {cap !== undefined ? ` de ${formatUsd(cap)}` : ''}
          </span>
        )}
        <span style={{ marginLeft: 'auto' }}>{right}</span>
      </div>
    </div>
  );
}
