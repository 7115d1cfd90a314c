import { memo, useMemo, useState } from 'react';
import type { ModelPrice, Project } from '../../projects/types';
import { pluralize } from '../../ground/format';
import { AccuracyView } from '../accuracy/AccuracyView';
import { CountHistogram } from '../charts/CountHistogram';
import { ImageBars, type ImageBarDatum } from '../charts/ImageBars';
import { LabelBars, type LabelBarDatum } from '../charts/LabelBars';
import { ResultSection } from '../charts/ResultSection';
import { GroupSection } from '../groups/GroupSection';
import type { AnalysisSummary } from '../summary/summary';
import { ChangeLog } from './ChangeLog';
import { PerImageTable } from './PerImageTable';
import { QualityPanel } from './QualityPanel';
import { SizeSection } from './SizeSection';
import { HemocytometerSection, PlateSection } from './slots';
import { SummaryCards } from './SummaryCards';
import { TracePanel } from './TracePanel';

export interface OverviewProps {
  summary: AnalysisSummary;
  project: Project;
  prices: Readonly<Record<string, ModelPrice>>;
  onOpenImage: (imageId: string) => void;
  onOpenData: () => void;
}

const BARS_BELOW = 15;

function labelBars(summary: AnalysisSummary): LabelBarDatum[] {
  return summary.byLabel.map((l) => ({ id: l.label.id, name: l.label.name, color: l.label.color, value: l.total, pct: l.pct, mean: l.mean }));
}

function imageBars(summary: AnalysisSummary): ImageBarDatum[] {
  return summary.rows.map((row) => ({
    id: row.image.id,
    name: row.image.name,
    total: row.total,
    parts: summary.labels
      .filter((l) => (row.counts[l.id] ?? 0) > 0)
      .map((l) => ({ id: l.id, name: l.name, color: l.color, value: row.counts[l.id] })),
  }));
}

export const Overview = memo(function Overview({ summary, project, prices, onOpenImage, onOpenData }: OverviewProps) {
  const bars = useMemo(() => labelBars(summary), [summary]);
  const perImage = useMemo(() => (summary.rows.length < BARS_BELOW ? imageBars(summary) : null), [summary]);
  const images = pluralize(summary.doneCount, 'imagen', 'imágenes');
  const { analysis } = summary;
  const hasGrid = useMemo(() => analysis.images.some((i) => i.status === 'done' && i.hemocytometer), [analysis.images]);
  return (
    <div className="rs-grid" style={{ gap: 14 }} data-view="overview">
      <SummaryCards summary={summary} />
      <div className="rs-two">
        <ResultSection title="Células por etiqueta" detail={images}>
          <LabelBars data={bars} />
        </ResultSection>
        {perImage ? (
          <ResultSection title="Conteo por imagen" detail={images}>
            <ImageBars data={perImage} />
          </ResultSection>
        ) : (
          <ResultSection title="Distribución del conteo por imagen" detail={images}>
            <CountHistogram bins={summary.histogram} />
          </ResultSection>
        )}
      </div>
      <GroupSection summary={summary} project={project} onOpenData={onOpenData} />
      <ResultSection title="Conteo por imagen" detail="Clic en una fila para abrir la imagen con sus detecciones">
        <PerImageTable summary={summary} onOpenImage={onOpenImage} />
      </ResultSection>
      <SizeSection summary={summary} pixelSizeUm={project.pixelSizeUm} />
      {analysis.plate && <PlateSection project={project} summary={summary} onOpenImage={onOpenImage} />}
      {hasGrid && <HemocytometerSection project={project} summary={summary} onOpenImage={onOpenImage} />}
      <AccuracyView summary={summary} onOpenImage={onOpenImage} />
      <TechDetails summary={summary} prices={prices} onOpenImage={onOpenImage} />
    </div>
  );
});

// Collapsed by default: its panels are built only once opened.
function TechDetails({ summary, prices, onOpenImage }: Pick<OverviewProps, 'summary' | 'prices' | 'onOpenImage'>) {
  const [open, setOpen] = useState(false);
  return (
    <details className="tech-details" open={open} onToggle={(e) => setOpen(e.currentTarget.open)}>
      <summary>Detalles técnicos · calidad, trazabilidad y registro de correcciones</summary>
      {open && (
        <div className="rs-grid" style={{ gap: 14, marginTop: 10 }}>
          <div className="rs-two">
            <QualityPanel summary={summary} onOpenImage={onOpenImage} />
            <TracePanel summary={summary} prices={prices} />
          </div>
          <ChangeLog analysis={summary.analysis} onOpenImage={onOpenImage} />
        </div>
      )}
    </details>
  );
}
