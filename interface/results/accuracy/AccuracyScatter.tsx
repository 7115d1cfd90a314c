import { useState } from 'react';
import { formatInt } from '../../ground/format';
import type { AccuracyReport, ImageAccuracy } from '../summary/accuracy';
import { SCATTER, scatterAxis, scatterCaption, scatterPoint } from './accuracyModel';

export function AccuracyScatter({ report, onOpenImage }: { report: AccuracyReport; onOpenImage: (imageId: string) => void }) {
  const [hovered, setHovered] = useState<ImageAccuracy | null>(null);
  const largest = report.images.reduce((m, im) => Math.max(m, im.manual, im.ai), 0);
  const axis = scatterAxis(largest);
  const origin = scatterPoint(0, 0, axis.max);
  const corner = scatterPoint(axis.max, axis.max, axis.max);
  return (
    <div style={{ minWidth: 0 }}>
      <div className="rs-section-detail" style={{ marginBottom: 4 }}>
        Conteo por imagen: manual contra IA
      </div>
      <svg
        viewBox={`0 0 ${SCATTER.width} ${SCATTER.height}`}
        width="100%"
        style={{ maxWidth: 480, display: 'block' }}
        role="img"
        aria-label="Conteo por imagen: manual contra IA"
      >
        {axis.ticks.map((t) => {
          const p = scatterPoint(t, t, axis.max);
          return (
            <g key={t}>
              <line x1={origin.x} x2={corner.x} y1={p.y} y2={p.y} style={{ stroke: 'var(--line)' }} />
              <text x={origin.x - 5} y={p.y + 3.5} textAnchor="end" className="rs-axis-text">
                {formatInt(t)}
              </text>
              <text x={p.x} y={origin.y + 13} textAnchor="middle" className="rs-axis-text">
                {formatInt(t)}
              </text>
            </g>
          );
        })}
        <line x1={origin.x} y1={origin.y} x2={corner.x} y2={corner.y} style={{ stroke: 'var(--muted)' }} strokeDasharray="4 4" />
        <text x={SCATTER.width - 4} y={SCATTER.height - 2} textAnchor="end" className="rs-axis-title">
          Manual
        </text>
        <text x={4} y={10} className="rs-axis-title">
          IA
        </text>
        {report.images.map((im) => {
          const p = scatterPoint(im.manual, im.ai, axis.max);
          return (
            <circle
              key={im.imageId}
              data-image={im.name}
              cx={p.x}
              cy={p.y}
              r={hovered?.imageId === im.imageId ? 6 : 4.5}
              style={{ fill: 'var(--accent)', cursor: 'pointer' }}
              opacity={0.85}
              onPointerEnter={() => setHovered(im)}
              onPointerLeave={() => setHovered(null)}
              onClick={() => onOpenImage(im.imageId)}
            />
          );
        })}
      </svg>
      <div className="muted" style={{ fontSize: 11.5 }}>
        {scatterCaption(hovered)}
      </div>
    </div>
  );
}
