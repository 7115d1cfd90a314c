import { useEffect, useState } from 'react';
import type { Analysis } from '../../projects/types';
import { EmptyState } from '../../ground/kit/EmptyState';
import { Icon } from '../../ground/kit/Icon';
import { useAppStore } from '../../ground/store';
import type { BatchView } from '../batch/BatchBody';
import { BatchPanel } from '../batch/BatchPanel';
import { AnalysisImageEditor } from '../editor';
import { ReviewQueue } from '../review';
import { AnalysisList } from './AnalysisList';

/** The analysis to show when none is chosen: the one being run, else the newest. */
export function defaultAnalysisId(analyses: readonly Analysis[], runningId: string | null): string | null {
  if (runningId && analyses.some((a) => a.id === runningId)) return runningId;
  let newest: Analysis | undefined;
  for (const a of analyses) if (!newest || a.createdAt >= newest.createdAt) newest = a;
  return newest?.id ?? null;
}

const NO_ANALYSES: Analysis[] = [];

export function AnalysisTab() {
  const analyses = useAppStore((s) => s.project?.analyses ?? NO_ANALYSES);
  const focus = useAppStore((s) => s.focus);
  const running = useAppStore((s) => (s.runner.active ? s.runner.analysisId : null));
  const [selected, setSelected] = useState<string | null>(() => focus.analysisId ?? defaultAnalysisId(analyses, running));
  const [openImage, setOpenImage] = useState<string | null>(() => (focus.analysisId ? (focus.imageId ?? null) : null));
  const [queue, setQueue] = useState(false);
  const [detectionId, setDetectionId] = useState<string | null>(null);
  // The batch view each analysis was left on: "Volver al lote" comes back to it from the editor.
  const [batchViews, setBatchViews] = useState<Record<string, BatchView>>({});
  const openEditor = (imageId: string | null, detection: string | null = null) => {
    setOpenImage(imageId);
    setDetectionId(detection);
  };

  // A focus arriving from another screen picks its analysis and image once.
  useEffect(() => {
    if (!focus.analysisId) return;
    setSelected(focus.analysisId);
    setQueue(false);
    openEditor(focus.imageId ?? null);
    useAppStore.getState().clearFocus();
  }, [focus.analysisId, focus.imageId]);

  const current = analyses.find((a) => a.id === selected);
  useEffect(() => {
    if (!current) setSelected(defaultAnalysisId(analyses, running));
  }, [current, analyses, running]);

  const select = (id: string) => {
    setSelected(id);
    setQueue(false);
    openEditor(null);
  };
  const create = () => {
    const id = useAppStore.getState().createAnalysis();
    if (id) select(id);
  };

  const image = current && openImage ? current.images.find((i) => i.id === openImage) : undefined;
  if (current && image) {
    return (
      <AnalysisImageEditor
        analysis={current}
        image={image}
        initialSelectedId={detectionId}
        onBack={() => {
          openEditor(null);
          setQueue(false);
        }}
        onNavigate={(id) => openEditor(id)}
      />
    );
  }
  if (current && queue) {
    return <ReviewQueue analysis={current} onBack={() => setQueue(false)} onOpenImage={(imageId, id) => openEditor(imageId, id)} />;
  }
  return (
    <div style={{ display: 'flex', flexDirection: 'column', gap: 12, flex: 1, minHeight: 0 }}>
      <h1 style={{ fontSize: 18, margin: 0 }}>Análisis</h1>
      <div style={{ display: 'grid', gridTemplateColumns: '260px 1fr', gap: 16, flex: 1, minHeight: 0 }}>
        <AnalysisList selectedId={current?.id ?? null} onSelect={select} onNew={create} />
        <div style={{ display: 'flex', flexDirection: 'column', minHeight: 0, minWidth: 0 }}>
          {current ? (
            <BatchPanel
              key={current.id}
              analysis={current}
              onOpenImage={(id) => openEditor(id)}
              onOpenQueue={() => {
                useAppStore.getState().openReviewQueue(current.id);
                setQueue(true);
              }}
              onSelectAnalysis={select}
              batchView={batchViews[current.id]}
              onBatchViewChange={(view) => setBatchViews((v) => ({ ...v, [current.id]: view }))}
            />
          ) : (
            <EmptyState
              icon="analysis"
              title={analyses.length > 0 ? 'Elegí un análisis' : 'Todavía no hay análisis'}
              body="Un análisis es un lote de fotos que la IA detecta y cuenta con el prompt y los ejemplos de este proyecto."
              action={
                <button type="button" className="btn btn-primary" onClick={create}>
                  <Icon name="plus" size={14} /> Nuevo análisis
                </button>
              }
            />
          )}
        </div>
      </div>
    </div>
  );
}
