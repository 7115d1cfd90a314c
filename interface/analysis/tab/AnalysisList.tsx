import { memo, useCallback, useRef, useState } from 'react';
import type { Analysis } from '../../projects/types';
import { formatDateTime, formatInt } from '../../ground/format';
import { DropdownMenu, type MenuEntry } from '../../ground/kit/DropdownMenu';
import { Icon } from '../../ground/kit/Icon';
import { useAppStore } from '../../ground/store';
import { useScreenActions } from '../../ground/useScreenActions';
import { ANALYSIS_STATUS_LABELS, countImageStatuses } from '../records';
import { DeleteAnalysisDialog, LockAnalysisDialog, RenameAnalysisDialog } from './AnalysisDialogs';

export interface AnalysisListProps {
  selectedId: string | null;
  onSelect: (id: string) => void;
  onNew: () => void;
}

const NO_ANALYSES: Analysis[] = [];

type RowDialog = { kind: 'rename' | 'lock' | 'delete'; analysis: Analysis } | null;

interface RowProps {
  analysis: Analysis;
  selected: boolean;
  onSelect: (id: string) => void;
  onDialog: (d: RowDialog) => void;
}

const Row = memo(function Row({ analysis, selected, onSelect, onDialog }: RowProps) {
  const runner = useAppStore((s) => s.runner);
  const runs = runner.active && runner.analysisId === analysis.id;
  const counts = countImageStatuses(analysis);
  const status = ANALYSIS_STATUS_LABELS[analysis.status];
  const lock = analysis.locked;
  const items: MenuEntry[] = [{ label: 'Renombrar', disabled: !!lock, onSelect: () => onDialog({ kind: 'rename', analysis }) }];
  if (analysis.status === 'done' && !lock) items.push({ label: 'Bloquear (solo lectura)…', onSelect: () => onDialog({ kind: 'lock', analysis }) });
  if (lock || analysis.status === 'done') {
    items.push({
      label: 'Duplicar como borrador',
      disabled: runs,
      onSelect: () =>
        void useAppStore
          .getState()
          .duplicateAnalysis(analysis)
          .then((id) => id && onSelect(id)),
    });
  }
  items.push('sep', { label: 'Eliminar', danger: true, disabled: runs, onSelect: () => onDialog({ kind: 'delete', analysis }) });
  const finished = counts.done + counts.error;
  const showBar = (analysis.status === 'running' || analysis.status === 'paused') && analysis.images.length > 0;
  return (
    <div
      className={`list-row${selected ? ' selected' : ''}`}
      role="button"
      tabIndex={0}
      aria-current={selected || undefined}
      onClick={() => onSelect(analysis.id)}
      onKeyDown={(e) => {
        if (e.key === 'Enter') onSelect(analysis.id);
      }}
      style={{ flexDirection: 'column', alignItems: 'stretch', gap: 3 }}
    >
      <div style={{ display: 'flex', alignItems: 'center', gap: 6 }}>
        {lock && <Icon name="lock" size={12} />}
        <span
          className="ellipsis"
          style={{ flex: 1, fontWeight: 500 }}
          title={lock ? `${analysis.name} · bloqueado por ${lock.by} · ${formatDateTime(lock.at)}` : undefined}
        >
          {analysis.name}
        </span>
        <DropdownMenu
          align="right"
          items={items}
          trigger={(toggle) => (
            <button
              type="button"
              className="btn btn-ghost btn-icon btn-sm"
              aria-label="Acciones"
              title="Acciones"
              onClick={(e) => {
                e.stopPropagation();
                toggle();
              }}
            >
              <Icon name="more" size={14} />
            </button>
          )}
        />
      </div>
      <div className="muted" style={{ fontSize: 11, display: 'flex', gap: 6, alignItems: 'center' }}>
        <span>
          {formatDateTime(analysis.createdAt)} · {formatInt(analysis.images.length)} {analysis.images.length === 1 ? 'imagen' : 'imágenes'}
        </span>
        {runs ? <span className="spinner" style={{ width: 9, height: 9 }} /> : <span className="dot" style={{ background: status.color }} />}
        <span style={{ color: status.color }}>{status.text}</span>
        {counts.error > 0 && analysis.status !== 'draft' && <span style={{ color: 'var(--danger)' }}>· {formatInt(counts.error)} con error</span>}
      </div>
      {showBar && (
        <div className="progress">
          <div
            style={{ width: `${(finished / analysis.images.length) * 100}%`, background: analysis.status === 'paused' ? 'var(--warn)' : undefined }}
          />
        </div>
      )}
    </div>
  );
});

export function AnalysisList({ selectedId, onSelect, onNew }: AnalysisListProps) {
  const analyses = useAppStore((s) => s.project?.analyses ?? NO_ANALYSES);
  const [dialog, setDialog] = useState<RowDialog>(null);
  const selectLatest = useRef(onSelect);
  selectLatest.current = onSelect;
  const select = useCallback((id: string) => selectLatest.current(id), []);
  const sorted = [...analyses].sort((a, b) => b.createdAt - a.createdAt);
  useScreenActions({ 'analysis.new': { label: 'Nuevo análisis', enabled: true, run: onNew } });
  return (
    <section className="panel" style={{ display: 'flex', flexDirection: 'column', minHeight: 0 }} aria-label="Historial">
      <div className="panel-head">
        <span className="panel-title">Historial</span>
        <span className="faint">{formatInt(analyses.length)}</span>
      </div>
      <div className="scroll" style={{ flex: 1, padding: 6, display: 'flex', flexDirection: 'column', gap: 2 }}>
        {sorted.length === 0 && (
          <div className="muted" style={{ fontSize: 12, padding: 8 }}>
            Cada análisis queda guardado acá con su fecha, modelo y versión del prompt.
          </div>
        )}
        {sorted.map((a) => (
          <Row key={a.id} analysis={a} selected={a.id === selectedId} onSelect={select} onDialog={setDialog} />
        ))}
      </div>
      <div style={{ padding: 8, borderTop: '1px solid var(--line)' }}>
        <button type="button" className="btn" style={{ width: '100%' }} onClick={onNew}>
          <Icon name="plus" size={14} /> Nuevo análisis
        </button>
      </div>
      {dialog?.kind === 'rename' && <RenameAnalysisDialog analysis={dialog.analysis} onClose={() => setDialog(null)} />}
      {dialog?.kind === 'lock' && <LockAnalysisDialog analysis={dialog.analysis} onClose={() => setDialog(null)} />}
      {dialog?.kind === 'delete' && <DeleteAnalysisDialog analysis={dialog.analysis} onClose={() => setDialog(null)} />}
    </section>
  );
}
