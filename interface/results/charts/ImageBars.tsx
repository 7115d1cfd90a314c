import { memo, useMemo, useRef } from 'react';
import { formatInt, formatPercent } from '../../ground/format';
import { IMAGE_ROW, cutName, imageBarsLayout } from './geometry';
import { Tooltip, useTooltip } from './Tooltip';
import { useElementWidth } from '../../training/useElementWidth';

export interface ImageBarPart {
  id: string;
  name: string;
  color: string;
  value: number;
}

export interface ImageBarDatum {
  id: string;
  name: string;
  total: number;
  /** Labels with a non-zero count, in label order. */
  parts: ImageBarPart[];
}

export const ImageBars = memo(function ImageBars({ data }: { data: readonly ImageBarDatum[] }) {
  const ref = useRef<HTMLDivElement>(null);
  const width = useElementWidth(ref);
  const layout = useMemo(
    () =>
      width > 0
        ? imageBarsLayout(
            width,
            data.map((d) => d.total),
            data.length,
          )
        : null,
    [width, data],
  );
  const { tip, show, hide } = useTooltip();
  return (
    <div ref={ref} className="rs-chart">
      {layout && (
        <svg width={width} height={layout.height} role="img" aria-label="Conteo por imagen">
          {data.map((d, i) => {
            const y = i * IMAGE_ROW;
            const parts = layout.parts(d.parts.map((p) => p.value));
            const rows = d.parts.map((p) => ({
              name: p.name,
              value: `${formatInt(p.value)} · ${formatPercent(d.total > 0 ? p.value / d.total : NaN)}`,
              color: p.color,
            }));
            return (
              <g key={d.id} data-bar={d.id} onPointerMove={(e) => show(e, d.name, rows)} onPointerLeave={hide}>
                <rect x={0} y={y} width={width} height={IMAGE_ROW} fill="transparent" />
                <text x={layout.nameWidth - 10} y={y + 16} textAnchor="end" className="rs-name-text">
                  {cutName(d.name, 26)}
                </text>
                <rect x={layout.nameWidth} y={y + 6} width={layout.track} height={12} rx={3} style={{ fill: 'var(--line)' }} opacity={0.5} />
                {d.parts.map((p, k) =>
                  parts[k].w > 0 ? (
                    <rect key={p.id} x={layout.nameWidth + parts[k].x} y={y + 6} width={parts[k].w} height={12} fill={p.color} />
                  ) : null,
                )}
                <text x={layout.nameWidth + layout.track + 8} y={y + 16} fontWeight={600} className="rs-value-text">
                  {formatInt(d.total)}
                </text>
              </g>
            );
          })}
        </svg>
      )}
      <Tooltip tip={tip} />
    </div>
  );
});
