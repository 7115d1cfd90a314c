import { memo, useMemo, useRef, useState } from 'react';
import { formatInt } from '../../ground/format';
import type { HistogramBin } from '../summary/summary';
import { binText, countHistogramLayout } from './geometry';
import { topRounded } from './paths';
import { Tooltip, useTooltip } from './Tooltip';
import { YGrid } from './YGrid';
import { useElementWidth } from '../../training/useElementWidth';

export const CountHistogram = memo(function CountHistogram({ bins }: { bins: readonly HistogramBin[] }) {
  const ref = useRef<HTMLDivElement>(null);
  const width = useElementWidth(ref);
  const layout = useMemo(
    () =>
      width > 0
        ? countHistogramLayout(
            width,
            bins.map((b) => b.count),
          )
        : null,
    [width, bins],
  );
  const [hovered, setHovered] = useState<number | null>(null);
  const { tip, show, hide } = useTooltip();
  return (
    <div ref={ref} className="rs-chart">
      {layout && (
        <svg width={width} height={layout.height} role="img" aria-label="Distribución del conteo por imagen">
          <YGrid layout={layout} />
          {bins.map((bin, i) => {
            const x = layout.centre(i) - layout.barWidth / 2;
            const top = layout.y(bin.count);
            const label = binText(bin);
            return (
              <g
                key={bin.from}
                data-bin={label}
                opacity={hovered === null || hovered === i ? 1 : 0.55}
                onPointerMove={(e) => {
                  setHovered(i);
                  show(e, `${label} células`, [{ name: 'Imágenes', value: formatInt(bin.count) }]);
                }}
                onPointerLeave={() => {
                  setHovered(null);
                  hide();
                }}
              >
                <rect
                  x={layout.centre(i) - layout.column / 2}
                  y={layout.top}
                  width={layout.column}
                  height={layout.bottom - layout.top}
                  fill="transparent"
                />
                {bin.count > 0 && <path d={topRounded(x, top, layout.barWidth, layout.bottom - top, 4)} style={{ fill: 'var(--accent)' }} />}
                {i % layout.stride === 0 && (
                  <text x={layout.centre(i)} y={layout.bottom + 14} textAnchor="middle" className="rs-axis-text">
                    {label}
                  </text>
                )}
              </g>
            );
          })}
          <text x={layout.left + layout.plotWidth / 2} y={layout.height - 4} textAnchor="middle" className="rs-axis-title">
            Células por imagen
          </text>
        </svg>
      )}
      <Tooltip tip={tip} />
    </div>
  );
});
