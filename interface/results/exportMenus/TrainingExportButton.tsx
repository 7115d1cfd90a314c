// The training screen's "Exportar ejemplos": the example marks as annotations or figures.

import { useMemo } from 'react';
import { Icon } from '../../ground/kit/Icon';
import { useAppStore } from '../../ground/store';
import type { Project } from '../../projects/types';
import { type AnnotationFormat, exportAnnotations } from '../export/annotations';
import { annotationSourcesFromTraining } from '../export/sources';
import { type ExportGroup, ExportDropdown } from './ExportDropdown';
import { ANNOTATION_ITEMS } from './ExportMenu';
import { progressText, useExportTask } from './useExportTask';

const GROUPS: ExportGroup<AnnotationFormat>[] = [
  { title: 'Ejemplos de entrenamiento', items: [ANNOTATION_ITEMS.coco, ANNOTATION_ITEMS.geojson, ANNOTATION_ITEMS.roi] },
  { title: 'Figuras', items: [ANNOTATION_ITEMS.png] },
];

export function TrainingExportButton({ project }: { project: Project }) {
  const { busy, progress, run } = useExportTask();
  const images = useMemo(() => annotationSourcesFromTraining(project), [project]);
  const empty = images.length === 0;

  const start = (format: AnnotationFormat) => {
    const toast = useAppStore.getState().toast;
    void run(
      (onProgress) =>
        exportAnnotations(format, {
          project,
          images,
          labels: project.labels,
          baseName: `${project.name} - ejemplos`,
          objectType: 'annotation',
          onProgress,
          onNotice: (text) => toast(text, 'info'),
        }),
      'Ejemplos exportados',
    );
  };

  return (
    <ExportDropdown
      groups={GROUPS}
      onChoose={start}
      trigger={(toggle, open) => (
        <button
          type="button"
          className="btn btn-sm xm-trigger"
          disabled={busy || empty}
          title={empty ? 'Marcá células para poder exportarlas' : undefined}
          aria-expanded={open}
          aria-haspopup="menu"
          onClick={toggle}
        >
          {busy ? <span className="spinner" aria-hidden="true" /> : <Icon name="download" size={13} />}
          <span>{(busy && progressText(progress)) || 'Exportar ejemplos'}</span>
        </button>
      )}
    />
  );
}
