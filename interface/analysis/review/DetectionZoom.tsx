// A close-up of one detection: a square of the picture around it, over black where the
// square leaves the picture, with the box outlined in its label's colour.

import { useLayoutEffect, useRef } from 'react';
import type { AnalysisImage, Detection } from '../../projects/types';
import { PIXELATED_ABOVE, zoomSquare } from './reviewModel';
import { useImageElement } from './useImageElement';

export interface DetectionZoomProps {
  projectId: string;
  image: AnalysisImage;
  detection: Detection;
  color: string;
  size: number;
  /** The display filter of the picture; the outline is drawn apart so it keeps its colour. */
  filter?: string;
  outline?: number;
}

export function DetectionZoom({ projectId, image, detection, color, size, filter, outline = 2 }: DetectionZoomProps) {
  const canvas = useRef<HTMLCanvasElement>(null);
  const picture = useImageElement(projectId, image.id);
  const sq = zoomSquare(detection, image.width, image.height);
  const k = size / sq.side;

  useLayoutEffect(() => {
    const el = canvas.current;
    if (!el) return;
    const dpr = window.devicePixelRatio || 1;
    el.width = Math.round(size * dpr);
    el.height = Math.round(size * dpr);
    const ctx = el.getContext('2d');
    if (!ctx) return;
    ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
    ctx.fillStyle = '#000';
    ctx.fillRect(0, 0, size, size);
    if (!picture) return;
    // Only the part of the square inside the picture is drawn; the rest stays black.
    const sx = Math.max(0, sq.x);
    const sy = Math.max(0, sq.y);
    const sw = Math.min(image.width, sq.x + sq.side) - sx;
    const sh = Math.min(image.height, sq.y + sq.side) - sy;
    if (sw <= 0 || sh <= 0) return;
    ctx.imageSmoothingEnabled = k <= PIXELATED_ABOVE;
    // The stored picture may differ in size from the record (a re-encoded file): scale into it.
    const fx = picture.naturalWidth / image.width;
    const fy = picture.naturalHeight / image.height;
    ctx.drawImage(picture, sx * fx, sy * fy, sw * fx, sh * fy, (sx - sq.x) * k, (sy - sq.y) * k, sw * k, sh * k);
  }, [picture, size, sq.x, sq.y, sq.side, k, image.width, image.height]);

  const left = (detection.x * image.width - sq.x) * k;
  const top = (detection.y * image.height - sq.y) * k;
  return (
    <div className="rq-zoom" style={{ width: size, height: size }}>
      <canvas ref={canvas} style={{ width: size, height: size, filter }} />
      <div
        className="rq-zoom-box"
        style={{
          left: left - outline,
          top: top - outline,
          width: detection.w * image.width * k + 2 * outline,
          height: detection.h * image.height * k + 2 * outline,
          border: `${outline}px ${detection.source === 'manual' ? 'dashed' : 'solid'} ${color}`,
          borderRadius: detection.shape === 'ellipse' ? '50%' : 0,
        }}
      />
    </div>
  );
}

/** The whole picture with the box outlined and the rest darkened by a quarter. */
export function DetectionInImage({
  url,
  image,
  detection,
  color,
  width,
  filter,
}: {
  url: string | null;
  image: AnalysisImage;
  detection: Detection;
  color: string;
  width: number;
  filter?: string;
}) {
  const height = (width * image.height) / image.width;
  const { x, y, w, h } = detection;
  const W = image.width;
  const H = image.height;
  return (
    <div className="rq-whole" style={{ width, height }}>
      {url && <img src={url} alt="" draggable={false} style={{ width, height, filter }} />}
      <svg viewBox={`0 0 ${W} ${H}`} width={width} height={height} preserveAspectRatio="none">
        <path fillRule="evenodd" fill="rgba(0,0,0,0.25)" d={`M0 0H${W}V${H}H0Z M${x * W} ${y * H}H${(x + w) * W}V${(y + h) * H}H${x * W}Z`} />
        {detection.shape === 'ellipse' ? (
          <ellipse
            cx={(x + w / 2) * W}
            cy={(y + h / 2) * H}
            rx={(w * W) / 2}
            ry={(h * H) / 2}
            fill="none"
            stroke={color}
            strokeWidth={2}
            vectorEffect="non-scaling-stroke"
          />
        ) : (
          <rect x={x * W} y={y * H} width={w * W} height={h * H} fill="none" stroke={color} strokeWidth={2} vectorEffect="non-scaling-stroke" />
        )}
      </svg>
    </div>
  );
}
