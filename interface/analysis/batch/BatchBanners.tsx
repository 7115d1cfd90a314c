import type { Analysis } from '../../projects/types';
import { formatUsd } from '../../providers/prices';
import { formatDuration, pluralize } from '../../ground/format';
import { Icon } from '../../ground/kit/Icon';
import { NO_PRICE_FOR_CAP, type StopReason } from '../runner/stops';
import { useAppStore } from '../../ground/store';
import { countImageStatuses, countLiveCells } from '../records';

const KEY_CODES = ['INVALID_KEY', 'NO_KEY', 'MODEL_NOT_FOUND'];

export function PausedBanner({ stop, onRaiseCap }: { stop: StopReason; onRaiseCap: () => void }) {
  return (
    <div className="banner danger" role="alert">
      <Icon name={stop.code === 'OFFLINE' ? 'wifiOff' : 'error'} size={16} />
      <span style={{ flex: 1 }}>
        <b>El análisis se pausó.</b> {stop.message}
      </span>
      {stop.code === 'COST_CAP' && (
        <button type="button" className="btn btn-sm" onClick={onRaiseCap}>
          Subir tope y reanudar
        </button>
      )}
      {KEY_CODES.includes(stop.code) && (
        <button type="button" className="btn btn-sm" onClick={() => useAppStore.getState().go({ kind: 'settings', from: 'project' })}>
          Revisar clave
        </button>
      )}
    </div>
  );
}

/** A cap no known price can enforce: the run goes on spending past it, and the batch says so while it may. */
export function UncappedBanner({ model }: { model: string }) {
  return (
    <div className="banner warn" role="alert" data-cap-unenforced>
      <Icon name="warning" size={16} />
      <b style={{ flex: 1 }}>{NO_PRICE_FOR_CAP(model)}</b>
      <button type="button" className="btn btn-sm" onClick={() => useAppStore.getState().go({ kind: 'settings', from: 'project' })}>
        Cargar precio
      </button>
    </div>
  );
}

export function FinishedBanner({ analysis, spent }: { analysis: Analysis; spent: number | undefined }) {
  const counts = countImageStatuses(analysis);
  const parts = [`${pluralize(countLiveCells(analysis), 'célula', 'células')} en ${pluralize(counts.done, 'imagen', 'imágenes')}`];
  if (analysis.durationMs) parts.push(formatDuration(analysis.durationMs));
  if (spent !== undefined && analysis.mode !== 'local') parts.push(formatUsd(spent));
  return (
    <div className="banner info" data-finished>
      <span style={{ flex: 1 }}>
        <b>Análisis terminado:</b> {parts.join(' · ')}
        {counts.error > 0 && <span style={{ color: 'var(--danger)' }}> · {pluralize(counts.error, 'imagen con error', 'imágenes con error')}</span>}
      </span>
      <button
        type="button"
        className="btn btn-primary btn-sm"
        onClick={() => useAppStore.getState().go({ kind: 'project', tab: 'results' }, { analysisId: analysis.id })}
      >
        Ver resultados
      </button>
    </div>
  );
}
