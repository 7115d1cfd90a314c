import { memo, useMemo, useRef } from 'react';
import { Tooltip, useTooltip } from '../charts/Tooltip';
import { cutName } from '../charts/geometry';
import { useElementWidth } from '../../training/useElementWidth';
import { type GroupStats, type Metric, metricUnit } from '../stats';
import { CHART, formatAdaptive, groupChartLayout } from './groupModel';

interface GroupChartProps {
  groups: readonly GroupStats[];
  /** The reference group's index, drawn in a neutral colour; none for "all against all". */
  reference: number | null;
  error: 'sd' | 'sem';
  unit: Metric;
}

export const GroupChart = memo(function GroupChart({ groups, reference, error, unit }: GroupChartProps) {
  const ref = useRef<HTMLDivElement>(null);
  const width = useElementWidth(ref);
  const layout = useMemo(() => (width > 0 ? groupChartLayout(width, groups, error) : null), [width, groups, error]);
  const { tip, show, hide } = useTooltip();
  const name = error === 'sd' ? 'Media por grupo con desvío estándar' : 'Media por grupo con error estándar';
  const bottom = CHART.height - CHART.bottom;
  return (
    <div ref={ref} className="rs-chart" style={{ minWidth: CHART.minWidth }}>
      {layout && (
        <svg width={layout.width} height={CHART.height} role="img" aria-label={name}>
          {layout.ticks.map((t) => (
            <g key={t}>
              <line x1={CHART.left} x2={layout.width - CHART.right} y1={layout.y(t)} y2={layout.y(t)} style={{ stroke: 'var(--line)' }} />
              <text x={CHART.left - 6} y={layout.y(t) + 3.5} textAnchor="end" className="rs-axis-text">
                {formatAdaptive(t)}
              </text>
            </g>
          ))}
          <text transform={`translate(12 ${CHART.top + (bottom - CHART.top) / 2}) rotate(-90)`} textAnchor="middle" className="rs-axis-title">
            {metricUnit(unit)}
          </text>
          {groups.map((g, i) => {
            const cx = layout.x(i);
            const e = layout.err(g);
            const hasMean = Number.isFinite(g.mean);
            const fill = i === reference ? 'var(--faint)' : 'var(--accent)';
            const rows = [
              { name: `Media ${formatAdaptive(g.mean)} · DE ${formatAdaptive(g.sd)} · EEM ${formatAdaptive(g.sem)}`, value: '' },
              { name: `n = ${g.n}`, value: '' },
            ];
            return (
              <g key={g.key} data-group={g.key} onPointerMove={(ev) => show(ev, g.key, rows)} onPointerLeave={hide}>
                <rect x={cx - layout.band / 2} y={CHART.top} width={layout.band} height={bottom - CHART.top} fill="transparent" />
                {hasMean && g.mean > 0 && (
                  <rect
                    x={cx - layout.barWidth / 2}
                    y={layout.y(g.mean)}
                    width={layout.barWidth}
                    height={bottom - layout.y(g.mean)}
                    style={{ fill }}
                    opacity={0.85}
                  />
                )}
                {hasMean && Number.isFinite(e) && (
                  <g style={{ stroke: 'var(--text)' }} strokeWidth={1.2}>
                    <line x1={cx} x2={cx} y1={layout.y(g.mean + e)} y2={layout.y(Math.max(0, g.mean - e))} />
                    <line x1={cx - 7} x2={cx + 7} y1={layout.y(g.mean + e)} y2={layout.y(g.mean + e)} />
                    <line x1={cx - 7} x2={cx + 7} y1={layout.y(Math.max(0, g.mean - e))} y2={layout.y(Math.max(0, g.mean - e))} />
                  </g>
                )}
                {g.values.map((v, k) =>
                  Number.isFinite(v) ? (
                    <circle
                      key={k}
                      cx={cx + layout.jitter(k)}
                      cy={layout.y(v)}
                      r={3}
                      fill="none"
                      style={{ stroke: 'var(--text)' }}
                      strokeWidth={1}
                      opacity={0.7}
                    />
                  ) : null,
                )}
                <text x={cx} y={bottom + 15} textAnchor="middle" className="rs-name-text">
                  {cutName(g.key, 14)}
                </text>
                <text x={cx} y={bottom + 29} textAnchor="middle" className="rs-axis-text">
                  n = {g.n}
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
