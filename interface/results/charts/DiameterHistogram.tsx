import { memo, useMemo, useRef } from 'react';
import { formatMeasure } from '../../images/measure';
import type { Label } from '../../projects/types';
import { formatInt } from '../../ground/format';
import { type DiameterChunks, diameterBins, diameterHistogramLayout } from './geometry';
import { Swatch } from './marks';
import { Tooltip, useTooltip } from './Tooltip';
import { YGrid } from './YGrid';
import { useElementWidth } from '../../training/useElementWidth';

export interface DiameterSeries {
  label: Label;
  /** Equivalent diameters in µm, one chunk per image. */
  diameters: DiameterChunks;
}

export const DiameterHistogram = memo(function DiameterHistogram({ series }: { series: readonly DiameterSeries[] }) {
  const ref = useRef<HTMLDivElement>(null);
  const width = useElementWidth(ref);
  const bins = useMemo(() => diameterBins(series.map((s) => s.diameters)), [series]);
  const layout = useMemo(() => (width > 0 && bins.counts.length > 0 ? diameterHistogramLayout(width, bins) : null), [width, bins]);
  const { tip, show, hide } = useTooltip();
  return (
    <div className="rs-chart">
      <div ref={ref}>
        {layout && (
          <svg width={width} height={layout.height} role="img" aria-label="Histograma del diámetro por etiqueta">
            <YGrid layout={layout} />
            {bins.counts.map((counts, i) => {
              const from = bins.start + i * bins.step;
              const x = layout.centre(i) - layout.barWidth / 2;
              let base = layout.bottom;
              const title = `${formatMeasure(from)}–${formatMeasure(from + bins.step)} µm`;
              const rows = series.map((s, k) => ({ name: s.label.name, value: formatInt(counts[k]), color: s.label.color }));
              return (
                <g key={i} onPointerMove={(e) => show(e, title, rows)} onPointerLeave={hide}>
                  <rect
                    x={layout.centre(i) - layout.column / 2}
                    y={layout.top}
                    width={layout.column}
                    height={layout.bottom - layout.top}
                    fill="transparent"
                  />
                  {counts.map((c, k) => {
                    if (c === 0) return null;
                    const top = layout.y(c) - (layout.bottom - base);
                    const rect = <rect key={k} x={x} y={top} width={layout.barWidth} height={base - top} fill={series[k].label.color} />;
                    base = top;
                    return rect;
                  })}
                  {i % layout.stride === 0 && (
                    <text x={layout.centre(i) - layout.column / 2} y={layout.bottom + 14} textAnchor="middle" className="rs-axis-text">
                      {formatMeasure(from)}
                    </text>
                  )}
                </g>
              );
            })}
            <text x={layout.left + layout.plotWidth / 2} y={layout.height - 4} textAnchor="middle" className="rs-axis-title">
              Diámetro (µm)
            </text>
          </svg>
        )}
      </div>
      <div className="rs-legend">
        {series.map((s) => (
          <span key={s.label.id} className="rs-legend-item">
            <Swatch color={s.label.color} /> {s.label.name}
          </span>
        ))}
      </div>
      <Tooltip tip={tip} />
    </div>
  );
});
