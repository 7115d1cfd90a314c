import { useCallback, useRef, useState } from 'react';
import { BatchDataView } from '../../experiment/BatchDataView';
import { ImageDropZone } from '../../images/ImageDropZone';
import type { Analysis, AnalysisImage } from '../../projects/types';
import { formatInt } from '../../ground/format';
import { ConfirmDialog } from '../../ground/kit/ConfirmDialog';
import { PlateView } from '../../results/plates/PlateView';
import { useAppStore, type Focus } from '../../ground/store';
import { isRemovable } from '../batchActions';
import { visibleFilters, type StatusFilter } from './batchModel';
import { BatchImportProgress, BatchThumbnail } from './BatchThumbnail';
import { ThumbnailGrid } from './ThumbnailGrid';

export interface BatchBodyProps {
  projectId: string;
  analysis: Analysis;
  importing: { done: number; total: number } | null;
  onPick: () => void;
  onOpenImage: (imageId: string) => void;
  /** The view on display, which the panel keeps. */
  view: BatchView;
  onViewChange: (view: BatchView) => void;
}

export type BatchView = NonNullable<Focus['batchView']>;
const VIEWS: { value: BatchView; label: string; title: string }[] = [
  { value: 'grid', label: 'Cuadrícula', title: 'Miniaturas' },
  { value: 'plate', label: 'Placa', title: 'Placa multipocillo' },
  { value: 'data', label: 'Datos', title: 'Datos de cada imagen: condición, réplica, tiempo…' },
];

const HINT = 'Arrastrá archivos o carpetas acá, o hacé clic para elegir. PNG, JPG o TIFF; se pueden cargar cientos a la vez.';

export function BatchBody({ projectId, analysis, importing, onPick, onOpenImage, view, onViewChange: setView }: BatchBodyProps) {
  const runner = useAppStore((s) => s.runner);
  const [filter, setFilter] = useState<StatusFilter>('all');
  const [removing, setRemoving] = useState<AnalysisImage | null>(null);
  // A stable handler, so thumbnails of images that did not change are not drawn again.
  const latest = useRef(onOpenImage);
  latest.current = onOpenImage;
  const open = useCallback((imageId: string) => latest.current(imageId), []);

  if (analysis.images.length === 0) {
    return (
      <div
        onClickCapture={(e) => {
          // The zone's own picker would import outside the batch's rules; the panel's does not.
          e.stopPropagation();
          e.preventDefault();
          if (!importing) onPick();
        }}
      >
        <ImageDropZone
          title="Agregar imágenes al lote"
          hint={HINT}
          onSources={() => undefined}
          busy={importing ? <BatchImportProgress done={importing.done} total={importing.total} /> : undefined}
          style={{ minHeight: 200 }}
        />
      </div>
    );
  }

  const views = (
    <div className="seg" role="group" aria-label="Vista del lote" style={{ alignSelf: 'flex-start' }}>
      {VIEWS.map((v) => (
        <button key={v.value} type="button" title={v.title} aria-pressed={view === v.value} onClick={() => setView(v.value)}>
          {v.label}
        </button>
      ))}
    </div>
  );
  if (view !== 'grid') {
    return (
      <>
        {views}
        {view === 'plate' ? <PlateView analysis={analysis} onOpenImage={open} /> : <BatchDataView analysis={analysis} onOpenImage={open} />}
      </>
    );
  }

  const filters = visibleFilters(analysis, filter);
  const shown = filter === 'all' ? analysis.images : analysis.images.filter((i) => i.status === filter);
  return (
    <>
      {views}
      <div className="seg" role="group" aria-label="Filtrar por estado" style={{ alignSelf: 'flex-start' }}>
        {filters.map((f) => (
          <button key={f.value} type="button" aria-pressed={filter === f.value} onClick={() => setFilter(f.value)}>
            {f.label} <span className="faint">{formatInt(f.count)}</span>
          </button>
        ))}
      </div>
      {shown.length === 0 ? (
        <div className="muted" style={{ padding: 24, textAlign: 'center' }}>
          No hay imágenes con este estado.
        </div>
      ) : (
        <ThumbnailGrid
          count={shown.length}
          cell={(i) => (
            <BatchThumbnail
              key={shown[i].id}
              projectId={projectId}
              image={shown[i]}
              removable={isRemovable(analysis, runner, shown[i].status)}
              onOpen={open}
              onRemove={setRemoving}
            />
          )}
        />
      )}
      {removing && (
        <ConfirmDialog
          title="Quitar del lote"
          body={`Se quita «${removing.name}» del lote y se borra su archivo. No se puede deshacer.`}
          confirmLabel="Quitar"
          danger
          onConfirm={() => void useAppStore.getState().removeBatchImage(analysis.id, removing.id)}
          onClose={() => setRemoving(null)}
        />
      )}
    </>
  );
}
