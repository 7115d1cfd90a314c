import { formatInt } from '../../ground/format';
import type { ColumnsLayout } from './geometry';

/** Horizontal grid lines at every step of the y axis, labelled on the left. */
export function YGrid({ layout }: { layout: ColumnsLayout }) {
  return (
    <g>
      {layout.axis.ticks.map((t) => {
        const y = layout.y(t);
        return (
          <g key={t}>
            <line x1={layout.left} x2={layout.right} y1={y} y2={y} style={{ stroke: 'var(--line)' }} />
            <text x={layout.left - 6} y={y + 3.5} textAnchor="end" className="rs-axis-text">
              {formatInt(t)}
            </text>
          </g>
        );
      })}
    </g>
  );
}
