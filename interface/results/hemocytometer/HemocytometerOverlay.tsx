// The counting-chamber grid drawn over the picture in the image canvas's overlay slot:
// the chosen squares, the Neubauer ruling, per-square counts, and (when interactive) a
// box that moves, resizes by its corners and toggles a square on a click.

import { useRef, useState, type PointerEvent as ReactPointerEvent } from 'react';
import { frac, type OverlayContext, type ScreenPoint } from '../../images/canvas';
import type { HemocytometerGrid } from '../../projects/types';
import { CLICK_SLOP_PX, MIN_SIDE_PX, moveBox, resizeBox, type Corner } from './gesture';
import { squareAt, toggleSquare, type GridBox, type HemocytometerResult } from './grid';
import './hemocytometer.css';

export interface HemocytometerOverlayProps {
  canvas: OverlayContext;
  grid: HemocytometerGrid;
  result: HemocytometerResult;
  interactive: boolean;
  onChange: (grid: HemocytometerGrid) => void;
}

const PATTERN_MIN_PX = 120;
const TAG_MIN_PX = 34;
const HANDLE_PX = 12;
const CHOSEN_FILL = 'rgba(77, 141, 245, 0.13)';
export const OVERLAY_TITLE = 'Arrastrá para mover · esquinas para redimensionar · clic en un cuadro para contarlo o no';

interface Drag {
  kind: 'move' | Corner;
  pointerId: number;
  start: ScreenPoint;
  box: GridBox;
  moved: boolean;
}

const CORNERS: Corner[] = ['nw', 'ne', 'sw', 'se'];

/** Fine lines of one large square split n × n, as SVG path data in a 0..3 unit grid. */
function ruling(col: number, row: number, n: number): string {
  let d = '';
  for (let k = 1; k < n; k++) {
    const t = k / n;
    d += `M${col + t} ${row}V${row + 1}M${col} ${row + t}H${col + 1}`;
  }
  return d;
}

const NEUBAUER = ruling(1, 1, 5) + ruling(0, 0, 4) + ruling(2, 0, 4) + ruling(0, 2, 4) + ruling(2, 2, 4);
const FRAME = 'M0 0H3V3H0ZM1 0V3M2 0V3M0 1H3M0 2H3';

export function HemocytometerOverlay({ canvas, grid, result, interactive, onChange }: HemocytometerOverlayProps) {
  const [live, setLive] = useState<GridBox | null>(null);
  const drag = useRef<Drag | null>(null);
  const box = live ?? grid.box;
  const tl = canvas.toScreen(frac(box.x, box.y));
  const br = canvas.toScreen(frac(box.x + box.w, box.y + box.h));
  const width = br.x - tl.x;
  const height = br.y - tl.y;
  if (!(width > 0 && height > 0)) return null;
  const cellW = width / 3;
  const cellH = height / 3;
  const chosen = new Set(grid.squares);

  const begin = (kind: Drag['kind']) => (e: ReactPointerEvent<HTMLElement>) => {
    if (!interactive || e.button !== 0) return;
    // Not prevented: the press must still take the focus away from a text field.
    e.stopPropagation();
    (e.currentTarget as HTMLElement).setPointerCapture(e.pointerId);
    drag.current = { kind, pointerId: e.pointerId, start: canvas.fromClient(e.clientX, e.clientY), box: grid.box, moved: false };
  };

  const onMove = (e: ReactPointerEvent<HTMLElement>) => {
    const d = drag.current;
    if (!d || d.pointerId !== e.pointerId) return;
    e.stopPropagation();
    const p = canvas.fromClient(e.clientX, e.clientY);
    if (!d.moved && Math.hypot(p.x - d.start.x, p.y - d.start.y) < CLICK_SLOP_PX) return;
    d.moved = true;
    if (d.kind === 'move') {
      const dx = (p.x - d.start.x) / (canvas.scale * canvas.imgW);
      const dy = (p.y - d.start.y) / (canvas.scale * canvas.imgH);
      setLive(moveBox(d.box, dx, dy));
    } else {
      const f = canvas.toImg(p);
      const img = { width: canvas.imgW, height: canvas.imgH };
      setLive(resizeBox(d.box, d.kind, { x: f.x * img.width, y: f.y * img.height }, img, MIN_SIDE_PX / canvas.scale, e.shiftKey));
    }
  };

  const onUp = (e: ReactPointerEvent<HTMLElement>) => {
    const d = drag.current;
    if (!d || d.pointerId !== e.pointerId) return;
    e.stopPropagation();
    drag.current = null;
    const moved = live;
    setLive(null);
    if (e.type === 'pointercancel') return;
    if (d.moved && moved) {
      onChange({ ...grid, box: moved });
      return;
    }
    if (d.kind !== 'move') return;
    const f = canvas.toImg(canvas.fromClient(e.clientX, e.clientY));
    const index = squareAt(grid.box, f.x, f.y);
    if (index >= 0) onChange({ ...grid, squares: toggleSquare(grid.squares, index) });
  };

  const handlers = { onPointerMove: onMove, onPointerUp: onUp, onPointerCancel: onUp };
  return (
    <div
      className={`hc-overlay${interactive ? ' hc-interactive' : ''}`}
      data-hemocytometer
      title={interactive ? OVERLAY_TITLE : undefined}
      style={{ left: tl.x, top: tl.y, width, height }}
      onPointerDown={begin('move')}
      {...handlers}
    >
      <svg width={width} height={height} viewBox="0 0 3 3" preserveAspectRatio="none" aria-hidden="true">
        {result.squares.map((s) =>
          chosen.has(s.index) ? <rect key={s.index} x={s.index % 3} y={Math.floor(s.index / 3)} width={1} height={1} fill={CHOSEN_FILL} /> : null,
        )}
        {width > PATTERN_MIN_PX && (
          <path d={NEUBAUER} stroke="rgba(255,255,255,0.35)" strokeWidth={0.75} vectorEffect="non-scaling-stroke" fill="none" />
        )}
        <path d={FRAME} stroke="rgba(0,0,0,0.6)" strokeWidth={3} vectorEffect="non-scaling-stroke" fill="none" />
        <path d={FRAME} stroke="#fff" strokeWidth={1.5} vectorEffect="non-scaling-stroke" fill="none" />
        {result.squares.map((s) =>
          chosen.has(s.index) ? (
            <rect
              key={s.index}
              x={s.index % 3}
              y={Math.floor(s.index / 3)}
              width={1}
              height={1}
              fill="none"
              stroke="var(--accent)"
              strokeWidth={2}
              vectorEffect="non-scaling-stroke"
            />
          ) : null,
        )}
      </svg>
      {cellW > TAG_MIN_PX &&
        result.squares.map((s) => (
          <span
            key={s.index}
            className={`hc-tag${chosen.has(s.index) ? ' chosen' : ''}`}
            data-square={s.index}
            style={{ left: (s.index % 3) * cellW + 3, top: Math.floor(s.index / 3) * cellH + 3 }}
          >
            {s.total}
          </span>
        ))}
      {interactive &&
        CORNERS.map((c) => (
          <span
            key={c}
            className="hc-handle"
            data-corner={c}
            style={{
              left: (c.endsWith('w') ? 0 : width) - HANDLE_PX / 2,
              top: (c.startsWith('n') ? 0 : height) - HANDLE_PX / 2,
              width: HANDLE_PX,
              height: HANDLE_PX,
              cursor: c === 'nw' || c === 'se' ? 'nwse-resize' : 'nesw-resize',
            }}
            onPointerDown={begin(c)}
            {...handlers}
          />
        ))}
    </div>
  );
}
