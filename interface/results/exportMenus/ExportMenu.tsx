// The results screen's "Exportar" menu: data, annotations, figures and the PDF report of the
// shown analysis.

import { useAppStore } from '../../ground/store';
import { Icon } from '../../ground/kit/Icon';
import { pluralize } from '../../ground/format';
import type { Project } from '../../projects/types';
import { type AnnotationFormat, exportAnnotations } from '../export/annotations';
import { type ReportKind, exportReport } from '../export/report';
import { annotationSourcesFromAnalysis } from '../export/sources';
import type { AnalysisSummary } from '../summary/summary';
import { type ExportGroup, ExportDropdown } from './ExportDropdown';
import { progressText, useExportTask } from './useExportTask';

export type ResultsExportKind = ReportKind | AnnotationFormat;

export const ANNOTATION_ITEMS = {
  geojson: { kind: 'geojson', icon: 'layers', label: 'GeoJSON', hint: 'Para QuPath' },
  roi: { kind: 'roi', icon: 'select', label: 'ROI', hint: 'Para ImageJ / Fiji (ROI Manager)' },
  coco: { kind: 'coco', icon: 'sparkle', label: 'COCO', hint: 'Para entrenar modelos propios' },
  png: { kind: 'png', icon: 'images', label: 'Imágenes con detecciones', hint: 'PNG, una por imagen' },
} as const;

const GROUPS: ExportGroup<ResultsExportKind>[] = [
  {
    title: 'Datos',
    items: [
      { kind: 'csv', icon: 'table', label: 'CSV', hint: 'Conteo por imagen' },
      { kind: 'xlsx', icon: 'table', label: 'Excel', hint: 'Resumen, detecciones, costo y auditoría' },
    ],
  },
  { title: 'Anotaciones', items: [ANNOTATION_ITEMS.geojson, ANNOTATION_ITEMS.roi, ANNOTATION_ITEMS.coco] },
  { title: 'Figuras', items: [ANNOTATION_ITEMS.png] },
  { title: 'Informe', items: [{ kind: 'pdf', icon: 'file', label: 'PDF', hint: 'Resumen, tablas y trazabilidad' }] },
];

const SAVED_TEXT: Record<ResultsExportKind, string> = {
  pdf: 'Informe exportado',
  png: 'Imágenes exportadas',
  csv: 'Datos exportados',
  xlsx: 'Datos exportados',
  geojson: 'Anotaciones exportadas',
  roi: 'Anotaciones exportadas',
  coco: 'Anotaciones exportadas',
};

export function ExportMenu({ project, summary }: { project: Project; summary: AnalysisSummary }) {
  const { busy, progress, run } = useExportTask();

  const start = (kind: ResultsExportKind) => {
    const { prices } = useAppStore.getState().settings;
    const toast = useAppStore.getState().toast;
    void run((onProgress) => {
      if (kind === 'csv' || kind === 'xlsx' || kind === 'pdf') return exportReport(kind, project, summary, { prices, onProgress });
      const images = annotationSourcesFromAnalysis(summary.analysis);
      if (kind === 'png' && images.length > 3) toast(`Generando ${pluralize(images.length, 'imagen', 'imágenes')} con detecciones…`, 'info');
      return exportAnnotations(kind, {
        project,
        images,
        labels: summary.labels,
        baseName: `${project.name} - ${summary.analysis.name}`,
        objectType: 'detection',
        onProgress,
        onNotice: (text) => toast(text, 'info'),
      });
    }, SAVED_TEXT[kind]);
  };

  return (
    <ExportDropdown
      groups={GROUPS}
      onChoose={start}
      trigger={(toggle, open) => (
        <button type="button" className="btn btn-primary xm-trigger" disabled={busy} aria-expanded={open} aria-haspopup="menu" onClick={toggle}>
          {busy ? <span className="spinner" aria-hidden="true" /> : <Icon name="download" size={14} />}
          <span>{(busy && progressText(progress)) || 'Exportar'}</span>
          <Icon name="chevronDown" size={13} />
        </button>
      )}
    />
  );
}
