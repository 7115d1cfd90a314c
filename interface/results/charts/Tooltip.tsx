import { useCallback, useState, type PointerEvent as ReactPointerEvent } from 'react';
import { createPortal } from 'react-dom';
import { Swatch } from './marks';

export interface TipRow {
  name: string;
  value: string;
  color?: string;
  hatched?: boolean;
}

export interface TipState {
  x: number;
  y: number;
  title: string;
  rows: TipRow[];
}

export function useTooltip() {
  const [tip, setTip] = useState<TipState | null>(null);
  const show = useCallback((e: ReactPointerEvent | MouseEvent, title: string, rows: TipRow[]) => {
    setTip({ x: e.clientX, y: e.clientY, title, rows });
  }, []);
  const hide = useCallback(() => setTip(null), []);
  return { tip, show, hide };
}

/** A floating box centred 8 px above the pointer; outside every scroll area so nothing clips it. */
export function Tooltip({ tip }: { tip: TipState | null }) {
  if (!tip) return null;
  return createPortal(
    <div className="rs-tip" role="tooltip" style={{ left: tip.x, top: tip.y - 8 }}>
      <div className="rs-tip-title">{tip.title}</div>
      {tip.rows.map((row, i) => (
        <LegendRow key={i} {...row} />
      ))}
    </div>,
    document.body,
  );
}

export function LegendRow({ name, value, color, hatched }: TipRow) {
  return (
    <div className="rs-legend-row">
      {color ? <Swatch color={color} hatched={hatched} /> : <span style={{ width: 10 }} />}
      <span className="muted" style={{ flex: 1 }}>
        {name}
      </span>
      <b className="num">{value}</b>
    </div>
  );
}
