import { useMemo } from 'react';
import { ImageCanvas } from '../../images/canvas';
import type { CanvasShape } from '../../images/canvas/paintShapes';
import { useImageUrl } from '../../images/useImageUrl';
import type { Analysis } from '../../projects/types';
import { formatInt } from '../../shell/format';
import { Icon } from '../../shell/kit/Icon';
import { useAppStore } from '../../shell/store';
import { analysisLabels, liveDetections } from '../records';

export interface AnalysisImageViewProps {
  analysis: Analysis;
  imageId: string;
  onBack: () => void;
}

/** One image of a batch with its detections drawn; read-only. */
export function AnalysisImageView({ analysis, imageId, onBack }: AnalysisImageViewProps) {
  const project = useAppStore((s) => s.project)!;
  const image = analysis.images.find((i) => i.id === imageId);
  const url = useImageUrl(project.id, imageId);
  const labels = useMemo(() => analysisLabels(analysis, project), [analysis, project]);
  const shapes = useMemo((): CanvasShape[] => {
    if (!image) return [];
    const byId = new Map(labels.map((l) => [l.id, l]));
    return liveDetections(image).map((d) => ({
      id: d.id, shape: d.shape, x: d.x, y: d.y, w: d.w, h: d.h,
      color: byId.get(d.labelId)?.color ?? '#ffffff',
      dashed: d.source === 'manual',
    }));
  }, [image, labels]);
  if (!image) return null;
  const counts = labels
    .map((l) => ({ label: l, n: liveDetections(image).filter((d) => d.labelId === l.id).length }))
    .filter((c) => c.n > 0);
  return (
    <div style={{ display: 'flex', flexDirection: 'column', gap: 10, flex: 1, minHeight: 0 }}>
      <div style={{ display: 'flex', alignItems: 'center', gap: 10 }}>
        <button type="button" className="btn btn-ghost" onClick={onBack}>
          <Icon name="chevronLeft" size={14} /> Volver al lote
        </button>
        <span style={{ fontWeight: 600 }} className="ellipsis">{image.name}</span>
        <span className="muted" style={{ fontSize: 12 }} data-image-cells>
          {formatInt(shapes.length)} células
        </span>
        {counts.map((c) => (
          <span key={c.label.id} style={{ fontSize: 12, display: 'inline-flex', gap: 4, alignItems: 'center' }}>
            <span className="dot" style={{ background: c.label.color }} /> {c.label.name} {formatInt(c.n)}
          </span>
        ))}
      </div>
      {image.error && <div className="banner danger">{image.error}</div>}
      {image.issues?.map((text) => (
        <div key={text} className="banner warn">{text}</div>
      ))}
      <div style={{ flex: 1, minHeight: 300, position: 'relative' }}>
        <ImageCanvas src={url} imgW={image.width} imgH={image.height} shapes={shapes} tool="view" showTags={false} />
      </div>
    </div>
  );
}
