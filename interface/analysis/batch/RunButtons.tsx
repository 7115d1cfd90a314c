import { useState } from 'react';
import type { Analysis } from '../../projects/types';
import { pluralize } from '../../ground/format';
import { ConfirmDialog } from '../../ground/kit/ConfirmDialog';
import { useAppStore } from '../../ground/store';
import { useScreenActions } from '../../ground/useScreenActions';
import { countImageStatuses } from '../records';
import { runButtons, type RunButtonKind } from './batchModel';

export interface RunButtonsProps {
  analysis: Analysis;
  thisRuns: boolean;
  otherRuns: boolean;
  pauseRequested: boolean;
  importing: boolean;
  onAnalyze: () => void;
}

export function RunButtons({ analysis, thisRuns, otherRuns, pauseRequested, importing, onAnalyze }: RunButtonsProps) {
  const [confirmCancel, setConfirmCancel] = useState(false);
  const buttons = runButtons(analysis, { thisRuns, otherRuns, pauseRequested, importing });
  const act = (kind: RunButtonKind) => {
    const s = useAppStore.getState();
    if (kind === 'pause') s.requestPause();
    else if (kind === 'cancel') setConfirmCancel(true);
    else if (kind === 'retry') void s.runAnalysis(analysis.id, { retryErrors: true });
    else if (kind === 'analyze') onAnalyze();
    else if (kind === 'resume') void s.runAnalysis(analysis.id);
    else s.go({ kind: 'project', tab: 'results' }, { analysisId: analysis.id });
  };
  const done = countImageStatuses(analysis).done;
  // "Analizar lote…" is the run of the pictures not yet analysed, never another kind of reading.
  const batch = buttons.find((b) => b.kind === 'analyze' || (b.kind === 'resume' && analysis.status === 'cancelled'));
  useScreenActions({ 'analysis.batch': batch && { label: batch.title ?? batch.text, enabled: !batch.disabled, run: () => act(batch.kind) } });
  return (
    <>
      {buttons.map((b) => (
        <button
          key={b.kind}
          type="button"
          className={`btn${b.primary ? ' btn-primary' : ''}${b.danger ? ' btn-danger' : ''}`}
          disabled={b.disabled}
          title={b.title}
          onClick={() => act(b.kind)}
        >
          {b.text}
        </button>
      ))}
      {confirmCancel && (
        <ConfirmDialog
          title="Cancelar el análisis"
          body={`Se detiene después de las imágenes en curso. Los resultados ya obtenidos (${pluralize(done, 'imagen', 'imágenes')}) se conservan; las pendientes no se analizan.`}
          confirmLabel="Cancelar análisis"
          danger
          onConfirm={() => useAppStore.getState().requestCancel()}
          onClose={() => setConfirmCancel(false)}
        />
      )}
    </>
  );
}
