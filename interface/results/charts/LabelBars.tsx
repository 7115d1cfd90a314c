import { memo, useMemo, useRef } from 'react';
import { formatInt, formatOneDecimal, formatPercent } from '../../ground/format';
import { cutName, labelBarsLayout } from './geometry';
import { rightRounded } from './paths';
import { Tooltip, useTooltip, type TipRow } from './Tooltip';
import { useElementWidth } from '../../training/useElementWidth';

export interface LabelBarDatum {
  id: string;
  name: string;
  color: string;
  value: number;
  /** Share of the total, 0..1. */
  pct: number;
  mean?: number;
}

function tipRows(d: LabelBarDatum): TipRow[] {
  const rows: TipRow[] = [
    { name: 'Células', value: formatInt(d.value), color: d.color },
    { name: 'Del total', value: formatPercent(d.pct) },
  ];
  if (d.mean !== undefined) rows.push({ name: 'Promedio por imagen', value: formatOneDecimal(d.mean) });
  return rows;
}

export const LabelBars = memo(function LabelBars({ data }: { data: readonly LabelBarDatum[] }) {
  const ref = useRef<HTMLDivElement>(null);
  const width = useElementWidth(ref);
  const layout = useMemo(
    () =>
      width > 0
        ? labelBarsLayout(
            width,
            data.map((d) => d.value),
          )
        : null,
    [width, data],
  );
  const { tip, show, hide } = useTooltip();
  return (
    <div ref={ref} className="rs-chart">
      {layout && (
        <svg width={width} height={layout.height} role="img" aria-label="Células por etiqueta">
          {layout.axis.ticks.map((t) => {
            const x = layout.nameWidth + (t / layout.axis.max) * layout.area;
            return (
              <g key={t}>
                <line x1={x} x2={x} y1={0} y2={layout.height - 20} style={{ stroke: 'var(--line)' }} />
                <text x={x} y={layout.height - 6} textAnchor="middle" className="rs-axis-text">
                  {formatInt(t)}
                </text>
              </g>
            );
          })}
          {data.map((d, i) => {
            const y = layout.rowY(i);
            const length = layout.length(d.value);
            return (
              <g key={d.id} data-bar={d.id} onPointerMove={(e) => show(e, d.name, tipRows(d))} onPointerLeave={hide}>
                <rect x={0} y={y} width={width} height={30} fill="transparent" />
                <text x={layout.nameWidth - 10} y={y + 19} textAnchor="end" className="rs-name-text">
                  {cutName(d.name, 20)}
                </text>
                {length > 0 && <path d={rightRounded(layout.nameWidth, y + 8, length, 14, 4)} fill={d.color} />}
                <text x={layout.nameWidth + length + 8} y={y + 19} className="rs-value-text">
                  <tspan fontWeight={600}>{formatInt(d.value)}</tspan>
                  <tspan className="rs-muted-fill">{`\u00a0\u00a0${formatPercent(d.pct)}`}</tspan>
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
