import { useRef, useState } from 'react';
import { ImageDropZone } from '../images/ImageDropZone';
import { ImageThumb } from '../images/ImageThumb';
import type { ImageSource } from '../images/sources';
import { useWindowDrop } from '../images/useWindowDrop';
import type { TrainingImage } from '../projects/types';
import { pluralize } from '../ground/format';
import { ConfirmDialog } from '../ground/kit/ConfirmDialog';
import { Icon } from '../ground/kit/Icon';
import { useFileDrop } from '../images/useFileDrop';
import { useAppStore } from '../ground/store';
import { ImportProgress } from './ImportProgress';
import type { ImportProgressState } from './useTrainingImport';

interface Props {
  projectId: string;
  images: readonly TrainingImage[];
  selectedId: string | null;
  onSelect: (id: string) => void;
  progress: ImportProgressState | null;
  onSources: (sources: ImageSource[]) => void;
}

function removalText(image: TrainingImage): string {
  const n = image.marks.length;
  return `Se quita ${image.name} del entrenamiento${n > 0 ? ` junto con sus ${pluralize(n, 'ejemplo', 'ejemplos')}` : ''}. Esta acción no se puede deshacer.`;
}

export function TrainingImageList({ projectId, images, selectedId, onSelect, progress, onSources }: Props) {
  const [removing, setRemoving] = useState<TrainingImage | null>(null);
  const column = useRef<HTMLDivElement>(null);
  const importing = progress !== null;
  const take = (sources: ImageSource[]) => {
    if (!importing) onSources(sources);
  };
  const { over, ...drop } = useFileDrop(take);
  useWindowDrop(column, take);

  const remove = (image: TrainingImage) => {
    if (image.id === selectedId) {
      const i = images.findIndex((x) => x.id === image.id);
      const next = images[i + 1] ?? images[i - 1];
      if (next) onSelect(next.id);
    }
    void useAppStore.getState().removeTrainingImage(image.id);
  };

  return (
    <div ref={column} className={over ? 'tr-images over' : 'tr-images'} {...drop}>
      <div className="tr-col-head">
        <span>Imágenes</span>
        <span className="faint num">{images.length}</span>
      </div>
      <div className="tr-image-rows scroll">
        {images.length === 0 && <div className="tr-empty-note">Todavía no hay imágenes.</div>}
        {images.map((image) => (
          <div
            key={image.id}
            role="button"
            tabIndex={0}
            className={image.id === selectedId ? 'list-row selected tr-image-row' : 'list-row tr-image-row'}
            onClick={() => onSelect(image.id)}
            onKeyDown={(e) => {
              if (e.key === 'Enter') onSelect(image.id);
            }}
          >
            <ImageThumb projectId={projectId} imageId={image.id} size={40} />
            <div style={{ minWidth: 0, flex: 1 }}>
              <div className="ellipsis" style={{ fontSize: 12.5 }}>
                {image.name}
              </div>
              <div className="faint ellipsis" style={{ fontSize: 11 }}>
                {image.marks.length > 0 ? pluralize(image.marks.length, 'ejemplo', 'ejemplos') : 'Sin ejemplos'}
                {image.fromAnalysisId ? ' · de análisis' : ''}
              </div>
            </div>
            <button
              type="button"
              className="btn btn-ghost btn-icon tr-hover-action"
              title="Quitar imagen"
              aria-label={`Quitar imagen ${image.name}`}
              onClick={(e) => {
                e.stopPropagation();
                setRemoving(image);
              }}
            >
              <Icon name="trash" size={14} />
            </button>
          </div>
        ))}
      </div>
      <div style={{ padding: 8 }}>
        <ImageDropZone onSources={take} busy={progress ? <ImportProgress progress={progress} /> : null} />
      </div>
      {removing && (
        <ConfirmDialog
          title="Quitar imagen"
          body={removalText(removing)}
          confirmLabel="Quitar"
          danger
          onConfirm={() => remove(removing)}
          onClose={() => setRemoving(null)}
        />
      )}
    </div>
  );
}
