import { memo, useId, useMemo, useRef } from 'react';
import { formatInt } from '../../ground/format';
import { PAIR_ROW, cutName, differenceText, pairedBarsLayout } from './geometry';
import { HatchPattern, Swatch } from './marks';
import { rightRounded } from './paths';
import { Tooltip, useTooltip } from './Tooltip';
import { useElementWidth } from '../../training/useElementWidth';

export interface PairedDatum {
  id: string;
  name: string;
  color: string;
  a: number;
  b: number;
}

interface PairedBarsProps {
  data: readonly PairedDatum[];
  nameA: string;
  nameB: string;
}

export const PairedBars = memo(function PairedBars({ data, nameA, nameB }: PairedBarsProps) {
  const ref = useRef<HTMLDivElement>(null);
  const width = useElementWidth(ref);
  const hatch = `hatch-${useId().replace(/:/g, '')}`;
  const layout = useMemo(
    () =>
      width > 0
        ? pairedBarsLayout(
            width,
            data.flatMap((d) => [d.a, d.b]),
          )
        : null,
    [width, data],
  );
  const { tip, show, hide } = useTooltip();
  const height = 4 + PAIR_ROW * data.length + 22;
  return (
    <div className="rs-chart">
      <div className="rs-legend" style={{ marginBottom: 6 }}>
        <span className="rs-legend-item">
          A · <Swatch color="var(--muted)" /> {nameA}
        </span>
        <span className="rs-legend-item">
          B · <Swatch color="var(--muted)" hatched /> {nameB}
        </span>
      </div>
      <div ref={ref}>
        {layout && (
          <svg width={width} height={height} role="img" aria-label="Comparación por etiqueta">
            <HatchPattern id={hatch} />
            {layout.axis.ticks.map((t) => {
              const x = layout.nameWidth + (t / layout.axis.max) * layout.area;
              return (
                <g key={t}>
                  <line x1={x} x2={x} y1={0} y2={height - 20} style={{ stroke: 'var(--line)' }} />
                  <text x={x} y={height - 6} textAnchor="middle" className="rs-axis-text">
                    {formatInt(t)}
                  </text>
                </g>
              );
            })}
            {data.map((d, i) => {
              const y = 4 + PAIR_ROW * i + 7;
              const la = layout.length(d.a);
              const lb = layout.length(d.b);
              const rows = [
                { name: `A · ${nameA}`, value: formatInt(d.a), color: d.color },
                { name: `B · ${nameB}`, value: formatInt(d.b), color: d.color, hatched: true },
                { name: 'Diferencia', value: differenceText(d.b - d.a, d.a !== 0 ? (d.b - d.a) / d.a : undefined) },
              ];
              return (
                <g key={d.id} data-bar={d.id} onPointerMove={(e) => show(e, d.name, rows)} onPointerLeave={hide}>
                  <rect x={0} y={y - 7} width={width} height={PAIR_ROW} fill="transparent" />
                  <text x={layout.nameWidth - 10} y={y + 17} textAnchor="end" className="rs-name-text">
                    {cutName(d.name, 20)}
                  </text>
                  {la > 0 && <path d={rightRounded(layout.nameWidth, y, la, 12, 3)} fill={d.color} />}
                  <text x={layout.nameWidth + la + 6} y={y + 10} className="rs-value-text">
                    {formatInt(d.a)}
                  </text>
                  {lb > 0 && (
                    <g>
                      <path d={rightRounded(layout.nameWidth, y + 14, lb, 12, 3)} fill={d.color} />
                      <path d={rightRounded(layout.nameWidth, y + 14, lb, 12, 3)} fill={`url(#${hatch})`} />
                    </g>
                  )}
                  <text x={layout.nameWidth + lb + 6} y={y + 24} className="rs-value-text">
                    {formatInt(d.b)}
                  </text>
                </g>
              );
            })}
          </svg>
        )}
      </div>
      <Tooltip tip={tip} />
    </div>
  );
});
