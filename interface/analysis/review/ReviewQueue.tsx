// "Cola por confianza": the AI's least certain detections of one analysis, one at a time,
// accepted, rejected or relabelled with one key each.

import { useMemo } from 'react';
import { useDisplayFilter } from '../../images/display';
import type { Analysis } from '../../projects/types';
import { formatDateTime } from '../../ground/format';
import { useAppStore } from '../../ground/store';
import { useWindowKeys } from '../../ground/useWindowKeys';
import { analysisLabels } from '../records';
import { ReviewHeader } from './ReviewHeader';
import { ReviewItemView, TallyLines } from './ReviewItemView';
import { reviewKeyAction } from './reviewKeys';
import { buildQueue, currentIndex, tallyOf } from './reviewModel';
import { EMPTY_SESSION, standingDecisions, type ReviewChoice } from './reviewSlice';
import './review.css';

export interface ReviewQueueProps {
  analysis: Analysis;
  onBack: () => void;
  onOpenImage: (imageId: string, detectionId: string) => void;
}

export function ReviewQueue({ analysis, onBack, onOpenImage }: ReviewQueueProps) {
  const project = useAppStore((s) => s.project)!;
  const session = useAppStore((s) => s.reviewSessions[analysis.id]) ?? EMPTY_SESSION;
  useAppStore((s) => s.historyVersion);
  const display = useDisplayFilter();
  const filter = display.filter === 'none' ? undefined : display.filter;
  const labels = useMemo(() => analysisLabels(analysis, project), [analysis, project]);
  const { all, visible } = useMemo(() => buildQueue(analysis, session.filters), [analysis, session.filters]);
  const index = currentIndex(visible, session.selectedKey, session.lastPos);
  const locked = !!analysis.locked;
  const standing = standingDecisions(useAppStore.getState(), analysis.id, session.log);
  const tally = tallyOf(standing.map((d) => d.kind));
  const reviewed = all.filter((i) => i.detection.reviewed).length;

  const store = () => useAppStore.getState();
  const select = (i: number) => {
    if (visible[i]) store().selectReviewItem(analysis.id, visible[i].key, i);
  };
  const decideNow = (choice: ReviewChoice) => {
    if (!locked && index >= 0) store().reviewDecide(analysis.id, choice);
  };
  const relabelAt = (n: number) => {
    if (labels[n]) decideNow({ kind: 'relabel', labelId: labels[n].id });
  };
  const open = () => {
    const item = visible[index];
    if (item) onOpenImage(item.image.id, item.detection.id);
  };

  useWindowKeys((e) => {
    if (e.defaultPrevented) return;
    const a = reviewKeyAction(e);
    if (!a) return;
    e.preventDefault();
    if (a.kind === 'undo') {
      if (!locked) store().reviewUndo(analysis.id);
    } else if (a.kind === 'accept') decideNow({ kind: 'accept' });
    else if (a.kind === 'reject') decideNow({ kind: 'reject' });
    else if (a.kind === 'relabel') relabelAt(a.index);
    else if (a.kind === 'step') select(index + a.by);
    else if (a.kind === 'open') open();
  });

  return (
    <div className="rq">
      <ReviewHeader
        filters={session.filters}
        labels={labels}
        reviewed={reviewed}
        total={all.length}
        onFilters={(patch) => store().setReviewFilters(analysis.id, patch)}
        onBack={onBack}
      />
      {analysis.locked && (
        <div className="banner warn" role="status">
          Análisis bloqueado por {analysis.locked.by} el {formatDateTime(analysis.locked.at)}: podés recorrer la cola, pero no aceptar, rechazar ni
          reetiquetar.
        </div>
      )}
      {index >= 0 ? (
        <ReviewItemView
          projectId={project.id}
          visible={visible}
          index={index}
          labels={labels}
          locked={locked}
          canUndo={standing.length > 0}
          tally={tally}
          filter={filter}
          onAccept={() => decideNow({ kind: 'accept' })}
          onReject={() => decideNow({ kind: 'reject' })}
          onRelabel={(id) => decideNow({ kind: 'relabel', labelId: id })}
          onStep={(by) => select(index + by)}
          onSelect={select}
          onUndo={() => store().reviewUndo(analysis.id)}
          onOpen={open}
        />
      ) : (
        <div className="rq-done">
          {standing.length === 0 ? (
            <>
              <h3>No hay detecciones para revisar con estos filtros</h3>
              <p className="muted">Subí el umbral de confianza, incluí las detecciones sin confianza o apagá «Solo sin revisar» para ver más.</p>
            </>
          ) : (
            <>
              <h3>Cola terminada</h3>
              <p className="muted">
                Revisaste todas las detecciones dudosas con estos filtros. Los cambios ya cuentan en los resultados y quedaron en el registro de
                auditoría.
              </p>
              <TallyLines tally={tally} />
            </>
          )}
          <div className="rq-buttons">
            {standing.length > 0 && !locked && (
              <button type="button" className="btn" onClick={() => store().reviewUndo(analysis.id)}>
                Deshacer la última
              </button>
            )}
            <button type="button" className="btn" onClick={onBack}>
              Volver al lote
            </button>
            <button
              type="button"
              className="btn btn-primary"
              onClick={() => store().go({ kind: 'project', tab: 'results' }, { analysisId: analysis.id })}
            >
              Ver resultados
            </button>
          </div>
        </div>
      )}
      {display.defs}
    </div>
  );
}
