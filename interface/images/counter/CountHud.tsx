import type { ReactNode } from 'react';
import { Kbd } from '../../ground/kit';
import { formatInt } from '../../ground/format';
import type { CountRow } from './quickCountModel';
import './counter.css';

export interface CountHudProps {
  title: string;
  rows: readonly CountRow[];
  activeId?: string | null;
  onPick?: (id: string) => void;
  footer?: ReactNode;
}

/** The floating count panel at the top right of the canvas. */
export function CountHud({ title, rows, activeId, onPick, footer }: CountHudProps) {
  const total = rows.reduce((sum, r) => sum + r.count, 0);
  return (
    <div className="qc-hud" onPointerDown={(e) => e.stopPropagation()}>
      <div className="qc-hud-head">
        <span>{title}</span>
        <strong className="num">{formatInt(total)}</strong>
      </div>
      {rows.map((row) => (
        <button
          key={row.id}
          type="button"
          className={`qc-row${row.id === activeId ? ' active' : ''}`}
          style={row.id === activeId ? { boxShadow: `inset 3px 0 0 ${row.color}` } : undefined}
          aria-pressed={row.id === activeId}
          title={`Usar «${row.name}»${row.key ? ` (${row.key})` : ''}`}
          onClick={() => onPick?.(row.id)}
        >
          <span className="dot" style={{ background: row.color }} />
          <span className="qc-row-name ellipsis">{row.name}</span>
          <span className="num qc-row-count">{formatInt(row.count)}</span>
          <span style={{ visibility: row.key ? 'visible' : 'hidden' }}>
            <Kbd>{row.key ?? '0'}</Kbd>
          </span>
        </button>
      ))}
      {footer && <div className="qc-hud-foot">{footer}</div>}
    </div>
  );
}
