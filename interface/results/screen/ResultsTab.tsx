import { useCallback, useEffect, useMemo, useState } from 'react';
import type { Analysis, Label } from '../../projects/types';
import { EmptyState } from '../../ground/kit/EmptyState';
import { useAppStore } from '../../ground/store';
import { useScreenActions } from '../../ground/useScreenActions';
import { ComparisonView } from '../compare/ComparisonView';
import { summarizeAnalysis } from '../summary/summary';
import '../results.css';
import { AnalysisPicker } from './AnalysisPicker';
import { Overview } from './Overview';
import { ResultsBanner } from './ResultsBanner';
import { pickShown, resultAnalyses } from './screenModel';
import { ExportMenu } from './slots';

const NO_ANALYSES: Analysis[] = [];
const NO_LABELS: Label[] = [];

function goToAnalysis(focus: { analysisId: string; imageId?: string; batchView?: 'data' }) {
  useAppStore.getState().go({ kind: 'project', tab: 'analysis' }, focus);
}

export function ResultsTab() {
  const project = useAppStore((s) => s.project);
  const focusId = useAppStore((s) => s.focus.analysisId);
  const prices = useAppStore((s) => s.settings.prices);
  const [chosenA, setChosenA] = useState<string | null>(focusId ?? null);
  const [chosenB, setChosenB] = useState<string | null>(null);
  const [comparing, setComparing] = useState(false);

  // Opening the tab on a given analysis selects it once.
  useEffect(() => {
    if (!focusId) return;
    setChosenA(focusId);
    useAppStore.getState().clearFocus();
  }, [focusId]);

  const analyses = project?.analyses ?? NO_ANALYSES;
  const labels = project?.labels ?? NO_LABELS;
  const list = useMemo(() => resultAnalyses(analyses), [analyses]);
  const a = pickShown(list, chosenA);
  const b = comparing && a ? pickShown(list, chosenB, a.id) : null;
  const summaryA = useMemo(() => (a ? summarizeAnalysis(a, labels) : null), [a, labels]);
  const summaryB = useMemo(() => (b ? summarizeAnalysis(b, labels) : null), [b, labels]);

  const aId = a?.id;
  const openImage = useCallback((imageId: string) => aId && goToAnalysis({ analysisId: aId, imageId }), [aId]);
  const openData = useCallback(() => aId && goToAnalysis({ analysisId: aId, batchView: 'data' }), [aId]);

  useScreenActions({
    'analysis.compare': !!a && list.length > 1 && !comparing && { label: 'Comparar con otro análisis', enabled: true, run: () => setComparing(true) },
  });

  if (!project) return null;
  if (!a || !summaryA) {
    return (
      <div className="rs-page">
        <h1 style={{ fontSize: 18 }}>Resultados</h1>
        <EmptyState
          icon="results"
          title="Todavía no hay resultados"
          body="Cuando un análisis termine de procesar imágenes, acá vas a ver el conteo por etiqueta, la calidad de las detecciones y la trazabilidad."
          action={
            <button type="button" className="btn btn-primary" onClick={() => useAppStore.getState().go({ kind: 'project', tab: 'analysis' })}>
              Ir a Análisis
            </button>
          }
        />
      </div>
    );
  }
  return (
    <div className="rs-page" data-analysis={a.id}>
      <div className="rs-head">
        <h1 style={{ fontSize: 18, flex: 1 }}>Resultados</h1>
        {list.length > 1 && (
          <button type="button" className={`btn${comparing ? ' pressed' : ''}`} aria-pressed={comparing} onClick={() => setComparing((c) => !c)}>
            {comparing ? 'Salir de la comparación' : 'Comparar con otro análisis'}
          </button>
        )}
        <ExportMenu project={project} summary={summaryA} />
      </div>
      <div className="rs-pickers">
        <AnalysisPicker prefix={b ? 'A' : undefined} current={a} list={list} other={b?.id} onPick={setChosenA} />
        {b && (
          <>
            <span className="muted">vs</span>
            <AnalysisPicker prefix="B" current={b} list={list} other={a.id} onPick={setChosenB} />
          </>
        )}
      </div>
      <ResultsBanner analysis={a} pending={summaryA.pendingCount} onOpen={() => goToAnalysis({ analysisId: a.id })} />
      {b && summaryB ? (
        <ComparisonView a={summaryA} b={summaryB} prices={prices} />
      ) : (
        <Overview summary={summaryA} project={project} prices={prices} onOpenImage={openImage} onOpenData={openData} />
      )}
    </div>
  );
}
