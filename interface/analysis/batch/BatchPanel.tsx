import { useCallback, useRef, useState } from 'react';
import { CalibrationDialog } from '../../images/calibration';
import { pickImageSources, type ImageSource } from '../../images/sources';
import { useWindowDrop } from '../../images/useWindowDrop';
import { modeOf } from '../../detection';
import type { Analysis } from '../../projects/types';
import { formatDateTime } from '../../ground/format';
import { DropdownMenu, type MenuEntry } from '../../ground/kit/DropdownMenu';
import { Icon } from '../../ground/kit/Icon';
import { useFileDrop } from '../../images/useFileDrop';
import { useAppStore } from '../../ground/store';
import { addRefusal } from '../batchActions';
import { RaiseCapDialog } from '../dialogs/RaiseCapDialog';
import { RunDialog } from '../dialogs/RunDialog';
import { useSpentUsd } from '../dialogs/useSpentUsd';
import { capUnenforceable } from '../runner/stops';
import { ANALYSIS_STATUS_LABELS, UNNAMED_ANALYSIS } from '../records';
import { ReviewQueueButton } from '../review';
import { LockAnalysisDialog } from '../tab/AnalysisDialogs';
import { BatchBody, type BatchView } from './BatchBody';
import { FinishedBanner, PausedBanner, UncappedBanner } from './BatchBanners';
import { BatchProgress } from './BatchProgress';
import { BatchImportProgress } from './BatchThumbnail';
import { RunButtons } from './RunButtons';

export interface BatchPanelProps {
  analysis: Analysis;
  onOpenImage: (imageId: string) => void;
  onOpenQueue?: () => void;
  onSelectAnalysis: (analysisId: string) => void;
  /** The view the batch was left on (chosen, or on display when an image or the queue was opened), kept by the tab. */
  batchView?: BatchView;
  onBatchViewChange?: (view: BatchView) => void;
}

type Dialog = 'run' | 'raise' | 'lock' | 'calibration' | null;

function NameField({ analysis }: { analysis: Analysis }) {
  const [text, setText] = useState(analysis.name);
  // A rename made elsewhere (the history's "Renombrar", an undo) replaces what the field
  // shows; a blank being typed is not stored, so it stays until the field is left.
  const [shown, setShown] = useState(analysis.name);
  if (analysis.name !== shown) {
    setShown(analysis.name);
    setText(analysis.name);
  }
  const store = (name: string) => useAppStore.getState().updateAnalysis(analysis.id, (a) => (a.name === name ? a : { ...a, name }));
  return (
    <input
      className="input"
      aria-label="Nombre del análisis"
      readOnly={!!analysis.locked}
      value={text}
      style={{ fontSize: 16, fontWeight: 600, maxWidth: 320, background: 'transparent', border: 'none' }}
      onChange={(e) => {
        setText(e.target.value);
        if (e.target.value.trim()) store(e.target.value);
      }}
      onBlur={() => {
        if (text.trim()) return;
        setText(UNNAMED_ANALYSIS);
        store(UNNAMED_ANALYSIS);
      }}
    />
  );
}

export function BatchPanel({ analysis, onOpenImage, onOpenQueue, onSelectAnalysis, batchView, onBatchViewChange }: BatchPanelProps) {
  const runner = useAppStore((s) => s.runner);
  const project = useAppStore((s) => s.project)!;
  const spent = useSpentUsd(analysis);
  const [dialog, setDialog] = useState<Dialog>(null);
  const [importing, setImporting] = useState<{ done: number; total: number } | null>(null);
  const panelRef = useRef<HTMLDivElement>(null);
  const [view, setView] = useState<BatchView>(() => useAppStore.getState().focus.batchView ?? batchView ?? (analysis.plate ? 'plate' : 'grid'));
  const chooseView = (next: BatchView) => {
    setView(next);
    onBatchViewChange?.(next);
  };
  // Leaving for an image or for the review queue keeps the view on display, chosen or not: the
  // batch may have become a plate since it was first shown, and the way back must not land on
  // the plate then.
  const keepView = () => onBatchViewChange?.(view);

  const thisRuns = runner.active && runner.analysisId === analysis.id;
  const prices = useAppStore((s) => s.settings.prices);
  // Shown while the run may still spend: running, or with images left for "Reanudar".
  const uncapped =
    analysis.status !== 'draft' &&
    (thisRuns || analysis.images.some((i) => i.status === 'pending')) &&
    capUnenforceable(analysis, modeOf(analysis), prices, project.model);
  const otherRuns = runner.active && runner.analysisId !== analysis.id;
  const refusal = addRefusal(analysis, runner);
  const stop = !runner.active && runner.analysisId === analysis.id ? (runner.error ?? undefined) : undefined;

  const addSources = useCallback(
    async (sources: ImageSource[]) => {
      const state = useAppStore.getState();
      const now = state.project?.analyses.find((a) => a.id === analysis.id);
      if (!now) return;
      const refused = addRefusal(now, state.runner);
      if (refused) return state.toast(refused, 'error');
      if (sources.length === 0) return;
      setImporting({ done: 0, total: sources.length });
      try {
        await state.addBatchImages(analysis.id, sources, (done, total) => setImporting({ done, total }));
      } finally {
        setImporting(null);
      }
    },
    [analysis.id],
  );
  const { over, ...dropHandlers } = useFileDrop((sources) => void addSources(sources));
  useWindowDrop(panelRef, (sources) => void addSources(sources));
  const pick = async () => void addSources(await pickImageSources().catch(() => []));

  const status = ANALYSIS_STATUS_LABELS[analysis.status];
  const menu: MenuEntry[] = [{ label: 'Calibración (µm por píxel)…', icon: 'ruler', onSelect: () => setDialog('calibration') }];
  if ((analysis.locked || analysis.status === 'done') && !thisRuns) {
    menu.push({
      label: 'Duplicar como borrador',
      icon: 'copy',
      onSelect: () =>
        void useAppStore
          .getState()
          .duplicateAnalysis(analysis)
          .then((id) => id && onSelectAnalysis(id)),
    });
  }
  if (analysis.status === 'done' && !analysis.locked && !thisRuns) {
    menu.push('sep');
    menu.push({ label: 'Bloquear (solo lectura)…', icon: 'lock', onSelect: () => setDialog('lock') });
  }

  return (
    <div ref={panelRef} {...dropHandlers} style={{ position: 'relative', display: 'flex', flexDirection: 'column', gap: 12, minHeight: 0, flex: 1 }}>
      <div style={{ display: 'flex', alignItems: 'center', gap: 10, flexWrap: 'wrap' }}>
        <NameField key={analysis.id} analysis={analysis} />
        <span style={{ color: status.color, fontSize: 12, display: 'inline-flex', alignItems: 'center', gap: 6 }} data-status={analysis.status}>
          {thisRuns && <span className="spinner" />}
          {status.text}
        </span>
        {analysis.locked && (
          <span className="muted" style={{ fontSize: 12 }} title={`Bloqueado por ${analysis.locked.by} · ${formatDateTime(analysis.locked.at)}`}>
            <Icon name="lock" size={12} /> Bloqueado
          </span>
        )}
        <div style={{ marginLeft: 'auto', display: 'flex', gap: 8, alignItems: 'center' }}>
          {onOpenQueue && (
            <ReviewQueueButton
              analysis={analysis}
              onOpen={() => {
                keepView();
                onOpenQueue();
              }}
            />
          )}
          {!refusal && !importing && (
            <button type="button" className="btn" onClick={() => void pick()}>
              <Icon name="upload" size={14} /> Agregar imágenes
            </button>
          )}
          {importing && <BatchImportProgress done={importing.done} total={importing.total} inline />}
          <RunButtons
            analysis={analysis}
            thisRuns={thisRuns}
            otherRuns={otherRuns}
            pauseRequested={runner.pauseRequested}
            importing={!!importing}
            onAnalyze={() => setDialog('run')}
          />
          <DropdownMenu
            align="right"
            items={menu}
            trigger={(toggle) => (
              <button type="button" className="btn btn-ghost btn-icon" title="Más acciones" aria-label="Más acciones del análisis" onClick={toggle}>
                <Icon name="more" />
              </button>
            )}
          />
        </div>
      </div>
      {(thisRuns || analysis.status === 'paused') && analysis.images.length > 0 && (
        <BatchProgress
          analysis={analysis}
          thisRuns={thisRuns}
          pauseRequested={runner.pauseRequested}
          cancelRequested={runner.cancelRequested}
          spent={spent}
        />
      )}
      {stop && <PausedBanner stop={stop} onRaiseCap={() => setDialog('raise')} />}
      {uncapped && <UncappedBanner model={analysis.model ?? project.model} />}
      {analysis.status === 'done' && !thisRuns && <FinishedBanner analysis={analysis} spent={spent} />}
      <BatchBody
        projectId={project.id}
        analysis={analysis}
        importing={importing}
        onPick={() => void pick()}
        onOpenImage={(imageId) => {
          keepView();
          onOpenImage(imageId);
        }}
        view={view}
        onViewChange={chooseView}
      />
      {over && (
        <div
          className="banner info"
          style={{ position: 'absolute', inset: 0, justifyContent: 'center', fontSize: 15, pointerEvents: 'none', opacity: 0.95 }}
        >
          {refusal ? 'Este análisis no admite más imágenes' : 'Soltá las imágenes para agregarlas al lote'}
        </div>
      )}
      {dialog === 'run' && (
        <RunDialog analysis={analysis} onClose={() => setDialog(null)} onConfirm={() => void useAppStore.getState().runAnalysis(analysis.id)} />
      )}
      {dialog === 'raise' && <RaiseCapDialog analysis={analysis} spent={spent ?? 0} onClose={() => setDialog(null)} />}
      {dialog === 'lock' && <LockAnalysisDialog analysis={analysis} onClose={() => setDialog(null)} />}
      {dialog === 'calibration' && (
        <CalibrationDialog image={analysis.images[0] ?? null} scope={{ kind: 'analysis', analysisId: analysis.id }} onClose={() => setDialog(null)} />
      )}
    </div>
  );
}
