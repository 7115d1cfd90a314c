// A measuring line for `renderOverlay`: left-button drags draw it, every other button
// and the wheel still reach the canvas, so the picture can be panned and zoomed while
// measuring.

import { useRef, type PointerEvent } from 'react';
import { clampFrac, isInside, type FracPoint } from './geometry';
import type { OverlayContext } from './ImageCanvas';
import { lineTo, type MeasureLine } from './measureLine';

export interface LineToolProps {
  ctx: OverlayContext;
  line: MeasureLine | null;
  onChange: (line: MeasureLine) => void;
  /** Shown above the line's middle, e.g. its length. */
  label?: string;
}

export function LineTool({ ctx, line, onChange, label }: LineToolProps) {
  const start = useRef<FracPoint | null>(null);
  const img = { width: ctx.imgW, height: ctx.imgH };
  const at = (e: PointerEvent) => ctx.toImg(ctx.fromClient(e.clientX, e.clientY));

  const onPointerDown = (e: PointerEvent<HTMLDivElement>) => {
    if (e.button !== 0 || e.altKey) return;
    const p = at(e);
    if (!isInside(p)) return;
    e.stopPropagation();
    e.currentTarget.setPointerCapture?.(e.pointerId);
    start.current = clampFrac(p);
    onChange({ a: start.current, b: start.current });
  };
  const onPointerMove = (e: PointerEvent<HTMLDivElement>) => {
    if (!start.current) return;
    e.stopPropagation();
    onChange(lineTo(start.current, at(e), img, e.shiftKey));
  };
  const onPointerUp = (e: PointerEvent<HTMLDivElement>) => {
    if (!start.current) return;
    e.stopPropagation();
    start.current = null;
  };

  const a = line ? ctx.toScreen(line.a) : null;
  const b = line ? ctx.toScreen(line.b) : null;
  return (
    <div
      className="ic-line-tool"
      style={{ position: 'absolute', inset: 0, cursor: 'crosshair' }}
      onPointerDown={onPointerDown}
      onPointerMove={onPointerMove}
      onPointerUp={onPointerUp}
      onPointerCancel={onPointerUp}
    >
      {a && b && (
        <svg width="100%" height="100%" style={{ position: 'absolute', inset: 0, overflow: 'visible', pointerEvents: 'none' }}>
          <line x1={a.x} y1={a.y} x2={b.x} y2={b.y} stroke="#000" strokeOpacity={0.6} strokeWidth={4} strokeLinecap="round" />
          <line x1={a.x} y1={a.y} x2={b.x} y2={b.y} stroke="#facc15" strokeWidth={2} strokeLinecap="round" />
          <circle cx={a.x} cy={a.y} r={3.5} fill="#facc15" />
          <circle cx={b.x} cy={b.y} r={3.5} fill="#facc15" />
          {label && (a.x !== b.x || a.y !== b.y) && (
            <text
              x={(a.x + b.x) / 2}
              y={(a.y + b.y) / 2 - 8}
              textAnchor="middle"
              fill="#fff"
              stroke="#000"
              strokeWidth={3}
              paintOrder="stroke"
              fontSize={12}
              fontWeight={600}
            >
              {label}
            </text>
          )}
        </svg>
      )}
    </div>
  );
}
