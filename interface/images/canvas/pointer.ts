// What a press, a move and a release mean on the canvas, as plain functions: the
// component only feeds them pointer facts and carries out the answer.

import type { Shape } from '../../projects/types';
import {
  boxToScreen,
  drawnBox,
  hitTest,
  isInside,
  MIN_DRAW_PX,
  MOVE_START_PX,
  movedBox,
  pointHit,
  pointSquare,
  resizedBox,
  type FracBox,
  type FracPoint,
  type Handle,
  type HitShape,
  type PlainBox,
  type Size,
  type View,
  type XY,
} from './geometry';

export type CanvasTool = 'view' | 'select' | 'rect' | 'ellipse' | 'point';

export type Drag =
  | { kind: 'pan'; start: XY; startView: View }
  | { kind: 'draw'; start: FracPoint; shape: Shape }
  | { kind: 'move'; id: string; start: FracPoint; startScreen: XY; startBox: PlainBox; moved: boolean }
  | { kind: 'resize'; id: string; handle: Handle; startBox: PlainBox };

export interface Press {
  tool: CanvasTool;
  /** 0 left, 1 middle, 2 right. */
  button: number;
  alt: boolean;
  space: boolean;
  at: FracPoint;
  screen: XY;
  /** The resize handle under the pointer, if the press landed on one. */
  handle: Handle | null;
  view: View;
  img: Size;
  shapes: readonly HitShape[];
  selectedId: string | null;
  pointSize: number;
}

export type PressAction =
  | { kind: 'none' }
  | { kind: 'removePoint'; id: string }
  | { kind: 'pointHit'; id: string }
  | { kind: 'point'; box: FracBox }
  | { kind: 'drag'; drag: Drag; select?: string | null; drawStart?: boolean };

export function pressAction(p: Press): PressAction {
  if (p.tool === 'point' && !p.space && (p.button === 2 || (p.button === 0 && p.alt))) {
    const hit = hitTest(p.shapes, p.at, p.img);
    return hit ? { kind: 'removePoint', id: hit.id } : { kind: 'none' };
  }
  if (p.button === 2) return { kind: 'none' };
  const panDrag: Drag = { kind: 'pan', start: p.screen, startView: p.view };
  const pan: PressAction = { kind: 'drag', drag: panDrag };
  if (p.button === 1 || p.space || p.tool === 'view') return pan;
  if (p.tool === 'point') {
    if (!isInside(p.at) || !(p.pointSize > 0)) return pan;
    const hit = pointHit(p.shapes, p.at, p.img);
    if (hit) return { kind: 'pointHit', id: hit.id };
    return { kind: 'point', box: pointSquare(p.at, p.pointSize, p.img) };
  }
  if (p.tool === 'select') {
    const selected = p.handle && p.selectedId ? p.shapes.find((s) => s.id === p.selectedId) : undefined;
    if (selected && p.handle) {
      return { kind: 'drag', drag: { kind: 'resize', id: selected.id, handle: p.handle, startBox: boxOf(selected) } };
    }
    const hit = hitTest(p.shapes, p.at, p.img);
    if (hit) {
      return {
        kind: 'drag',
        select: hit.id,
        drag: { kind: 'move', id: hit.id, start: p.at, startScreen: p.screen, startBox: boxOf(hit), moved: false },
      };
    }
    return { kind: 'drag', drag: panDrag, select: null };
  }
  if (!isInside(p.at)) return pan;
  return { kind: 'drag', drawStart: true, drag: { kind: 'draw', start: p.at, shape: p.tool === 'ellipse' ? 'ellipse' : 'rect' } };
}

function boxOf(b: PlainBox): PlainBox {
  return { x: b.x, y: b.y, w: b.w, h: b.h };
}

/** The provisional box while dragging, or null while a move has not travelled far enough; the drag itself may change (a move starts). */
export function dragBox(drag: Drag, at: FracPoint, screen: XY, img: Size, shift: boolean): { drag: Drag; box: FracBox | null } {
  switch (drag.kind) {
    case 'pan':
      return { drag, box: null };
    case 'draw':
      return { drag, box: drawnBox(drag.start, at, img, shift) };
    case 'resize':
      return { drag, box: resizedBox(drag.startBox, drag.handle, at) };
    case 'move': {
      const moved = drag.moved || Math.hypot(screen.x - drag.startScreen.x, screen.y - drag.startScreen.y) >= MOVE_START_PX;
      const next = moved === drag.moved ? drag : { ...drag, moved };
      return { drag: next, box: moved ? movedBox(drag.startBox, at.x - drag.start.x, at.y - drag.start.y) : null };
    }
  }
}

export type ReleaseAction =
  { kind: 'none' } | { kind: 'create'; box: FracBox; shape: Shape } | { kind: 'select'; id: string } | { kind: 'commit'; id: string; box: FracBox };

export function releaseAction(drag: Drag, box: FracBox | null, view: View, img: Size, shapes: readonly HitShape[]): ReleaseAction {
  if (drag.kind === 'draw') {
    const r = box ? boxToScreen(view, img, box) : null;
    if (box && r && r.width >= MIN_DRAW_PX && r.height >= MIN_DRAW_PX) return { kind: 'create', box, shape: drag.shape };
    const hit = hitTest(shapes, drag.start, img);
    return hit ? { kind: 'select', id: hit.id } : { kind: 'none' };
  }
  if ((drag.kind === 'move' && drag.moved && box) || (drag.kind === 'resize' && box)) return { kind: 'commit', id: drag.id, box };
  return { kind: 'none' };
}
