import { memo, useState } from 'react';
import { ImageThumb } from '../../images/ImageThumb';
import type { AnalysisImage } from '../../projects/types';
import { formatInt, pluralize } from '../../ground/format';
import { Icon } from '../../ground/kit/Icon';
import { ImageStatusBadge } from '../../images/ImageStatusBadge';
import { countCorrections, liveDetections } from '../records';

export interface BatchThumbnailProps {
  projectId: string;
  image: AnalysisImage;
  removable: boolean;
  onOpen: (imageId: string) => void;
  onRemove: (image: AnalysisImage) => void;
}

const FRAME: Partial<Record<AnalysisImage['status'], string>> = { running: 'var(--accent)', error: 'var(--danger)' };

// Memoised: a run rewrites one image at a time, and a batch may hold hundreds.
export const BatchThumbnail = memo(function BatchThumbnail({ projectId, image, removable, onOpen, onRemove }: BatchThumbnailProps) {
  const [hover, setHover] = useState(false);
  const opens = image.status === 'done' || image.status === 'error';
  const corrections = countCorrections(image);
  const title = image.error ? `${image.name}\n${image.error}` : image.name;
  return (
    <div
      role="button"
      tabIndex={opens ? 0 : -1}
      aria-disabled={!opens}
      title={title}
      data-image-id={image.id}
      onMouseEnter={() => setHover(true)}
      onMouseLeave={() => setHover(false)}
      onClick={() => opens && onOpen(image.id)}
      onKeyDown={(e) => {
        if (e.key === 'Enter' && opens) onOpen(image.id);
      }}
      style={{
        position: 'relative',
        display: 'flex',
        flexDirection: 'column',
        gap: 6,
        padding: 6,
        borderRadius: 10,
        background: 'var(--card)',
        border: `1px solid ${FRAME[image.status] ?? 'var(--line)'}`,
        cursor: opens ? 'pointer' : 'default',
      }}
    >
      <ImageThumb
        projectId={projectId}
        imageId={image.id}
        style={{ width: '100%', height: 'auto', aspectRatio: '1', opacity: image.status === 'pending' ? 0.6 : 1 }}
      />
      {removable && hover && (
        <button
          type="button"
          className="btn btn-sm btn-icon"
          title="Quitar del lote"
          aria-label="Quitar del lote"
          style={{ position: 'absolute', top: 10, right: 10 }}
          onClick={(e) => {
            e.stopPropagation();
            onRemove(image);
          }}
        >
          <Icon name="trash" size={14} />
        </button>
      )}
      <div className="ellipsis" style={{ fontSize: 12 }}>
        {image.name}
      </div>
      <div style={{ display: 'flex', alignItems: 'center', gap: 8, fontSize: 11 }}>
        <ImageStatusBadge status={image.status} title={image.error} />
        {image.status === 'done' && (
          <span className="num" data-cells>
            {formatInt(liveDetections(image).length)} cél.
          </span>
        )}
        {image.status === 'done' && image.issues && image.issues.length > 0 && (
          // The count above may be short: the answer lost cells, as the editor's banner explains.
          <span title={image.issues.join('\n')} aria-label="Imagen con avisos" style={{ color: 'var(--warn)', display: 'inline-flex' }} data-issues>
            <Icon name="warning" size={12} />
          </span>
        )}
        {corrections > 0 && (
          <span title={`${pluralize(corrections, 'corrección', 'correcciones')} a mano en esta imagen`} style={{ display: 'inline-flex', gap: 2 }}>
            <Icon name="edit" size={11} />
            {formatInt(corrections)}
          </span>
        )}
        {image.reference?.complete && (
          <span title="Conteo de referencia completo: cuenta para la precisión en Resultados" style={{ color: 'var(--ok)' }}>
            Ref
          </span>
        )}
        {image.sentToTraining && (
          <span title="Enviada a entrenamiento">
            <Icon name="send" size={11} />
          </span>
        )}
      </div>
    </div>
  );
});

export function BatchImportProgress({ done, total, inline }: { done: number; total: number; inline?: boolean }) {
  return (
    <div style={{ display: 'flex', flexDirection: inline ? 'row' : 'column', alignItems: inline ? 'center' : 'stretch', gap: 8, minWidth: 180 }}>
      <span className="muted" style={{ fontSize: 12 }}>
        Importando {formatInt(Math.floor(done))} / {formatInt(total)}…
      </span>
      <div className="progress" style={{ flex: 1 }}>
        <div style={{ width: `${total === 0 ? 0 : (done / total) * 100}%` }} />
      </div>
    </div>
  );
}
