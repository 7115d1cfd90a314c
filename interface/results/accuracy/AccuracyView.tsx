import { memo, useMemo, useState } from 'react';
import { Icon } from '../../ground/kit/Icon';
import { StatCard } from '../../ground/kit/StatCard';
import { formatPercent } from '../../ground/format';
import { useAppStore } from '../../ground/store';
import { ResultSection } from '../charts/ResultSection';
import { openReferenceQueue, pickRandom, validationCandidates } from '../reference/queue';
import { type AccuracyMode, accuracySentence, referenceAccuracy } from '../summary/accuracy';
import type { AnalysisSummary } from '../summary/summary';
import { AccuracyScatter } from './AccuracyScatter';
import { AccuracyTable } from './AccuracyTable';
import { IOU_CHOICES, biasText, countedDetail, emptyReferenceNote, iouText, startedNote } from './accuracyModel';
import { ConfusionTable } from './ConfusionTable';

// Cards inside a section stand out on the page colour.
const INNER = { background: 'var(--bg)' };

interface AccuracyViewProps {
  summary: AnalysisSummary;
  onOpenImage: (imageId: string) => void;
}

export const AccuracyView = memo(function AccuracyView({ summary, onOpenImage }: AccuracyViewProps) {
  const { analysis, labels } = summary;
  const [iou, setIou] = useState(0.3);
  const [mode, setMode] = useState<AccuracyMode>('original');
  const report = useMemo(() => referenceAccuracy(analysis, labels, { iou, mode }), [analysis, labels, iou, mode]);
  const candidates = useMemo(() => validationCandidates(analysis.images).map((i) => i.id), [analysis.images]);

  const pick = (n: number) => {
    const ids = pickRandom(candidates, n);
    if (ids.length === 0) return;
    openReferenceQueue({ analysisId: analysis.id, imageIds: ids });
    useAppStore.getState().go({ kind: 'project', tab: 'analysis' }, { analysisId: analysis.id, imageId: ids[0], referenceMode: true });
  };

  if (report.images.length === 0) {
    return (
      <ResultSection title="Precisión de la IA" detail="Contra conteos manuales">
        <div style={{ display: 'flex', gap: 12, alignItems: 'flex-start' }}>
          <Icon name="check" size={20} style={{ color: 'var(--accent)', flex: 'none', marginTop: 2 }} />
          <div style={{ flex: 1 }}>
            <div style={{ fontWeight: 600 }}>Validá la IA: contá a mano 3 a 5 imágenes</div>
            <p className="muted" style={{ margin: '4px 0 0' }}>
              Marcás todas las células sin ver lo que detectó la IA y la app calcula cuántas encontró, cuántas se le pasaron y cuántas inventó, por
              etiqueta.{startedNote(report.incomplete)}
            </p>
          </div>
          <button
            type="button"
            className="btn btn-primary"
            disabled={candidates.length === 0}
            title={candidates.length === 0 ? 'No hay imágenes terminadas para validar' : undefined}
            onClick={() => pick(5)}
          >
            Elegir imágenes al azar
          </button>
        </div>
      </ResultSection>
    );
  }

  const empty = emptyReferenceNote(report);
  const actions = (
    <>
      <div className="seg" role="group" aria-label="Comparar con">
        <button type="button" aria-pressed={mode === 'original'} title="La respuesta de la IA tal como vino" onClick={() => setMode('original')}>
          IA original
        </button>
        <button
          type="button"
          aria-pressed={mode === 'corrected'}
          title="El resultado final, después de tus correcciones"
          onClick={() => setMode('corrected')}
        >
          Con correcciones
        </button>
      </div>
      <select
        className="select"
        style={{ width: 'auto', height: 26, fontSize: 12 }}
        aria-label="Superposición mínima"
        title="Superposición mínima para considerar que es la misma célula"
        value={iou}
        onChange={(e) => setIou(Number(e.target.value))}
      >
        {IOU_CHOICES.map((v) => (
          <option key={v} value={v}>
            {iouText(v)}
          </option>
        ))}
      </select>
      <button
        type="button"
        className="btn btn-sm"
        disabled={candidates.length === 0}
        title={candidates.length === 0 ? 'No hay imágenes terminadas para validar' : 'Agrega 3 imágenes al azar a la validación'}
        onClick={() => pick(3)}
      >
        Contar más
      </button>
    </>
  );
  return (
    <ResultSection title="Precisión de la IA" detail={countedDetail(report)} actions={actions}>
      <p style={{ margin: '0 0 10px' }} data-sentence>
        {accuracySentence(report)}
      </p>
      {empty && (
        <div className="banner warn" style={{ marginBottom: 10 }}>
          {empty}
        </div>
      )}
      <div className="rs-grid" style={{ gridTemplateColumns: 'repeat(4, minmax(0, 1fr))', marginBottom: 12 }} data-accuracy-cards>
        <StatCard style={INNER} label="Precisión" value={formatPercent(report.precision)} detail="De lo que detectó, cuánto era una célula real" />
        <StatCard style={INNER} label="Sensibilidad" value={formatPercent(report.recall)} detail="De las células reales, cuántas encontró" />
        <StatCard
          style={INNER}
          label="F1"
          value={formatPercent(report.f1)}
          detail={`Etiqueta correcta en ${formatPercent(report.labelAccuracy)} de las encontradas`}
        />
        <StatCard style={INNER} label="Error de conteo medio" value={formatPercent(report.meanAbsPctError)} detail={biasText(report)} />
      </div>
      <div className="rs-two">
        <AccuracyTable report={report} />
        <AccuracyScatter report={report} onOpenImage={onOpenImage} />
      </div>
      {report.tp > 0 && <ConfusionTable report={report} />}
    </ResultSection>
  );
});
