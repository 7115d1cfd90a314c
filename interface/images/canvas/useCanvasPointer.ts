// The canvas's pointer handling. A drag lives in refs and repaints once per frame; the
// host hears of it only when it ends, so a drag is one change and one undo step.

import { useCallback, useRef, useState, type PointerEvent, type RefObject } from 'react';
import type { Shape } from '../../projects/types';
import { HOVER_SHAPE_LIMIT, hitTest, isSoundBox, screen, toFrac, type FracBox, type Handle, type PlainBox, type Size, type XY } from './geometry';
import type { CanvasShape } from './paintShapes';
import { dragBox, pressAction, releaseAction, type CanvasTool, type Drag } from './pointer';
import type { CanvasViewApi } from './useCanvasView';

export interface PointerHost {
  tool: CanvasTool;
  shapes: readonly CanvasShape[];
  selectedId: string | null;
  pointSize: number;
  marksHidden: boolean;
  hasPicture: boolean;
  onSelect?: (id: string | null) => void;
  onCreate?: (box: PlainBox, shape: Shape) => void;
  onCommit?: (id: string, box: PlainBox) => void;
  onDrawStart?: () => void;
  onPoint?: (box: PlainBox) => void;
  onPointHit?: (id: string) => void;
  onPointRemove?: (id: string) => void;
}

export interface CanvasPointer {
  onPointerDown: (e: PointerEvent<HTMLDivElement>) => void;
  onPointerMove: (e: PointerEvent<HTMLDivElement>) => void;
  onPointerUp: (e: PointerEvent<HTMLDivElement>) => void;
  onPointerLeave: () => void;
  drag: RefObject<Drag | null>;
  /** The box of the shape being drawn, moved or resized. */
  provisional: RefObject<FracBox | null>;
  hoveredId: string | null;
  /** The latest pointer position in the container, or null while it is outside. */
  pointer: RefObject<XY | null>;
}

export function useCanvasPointer(
  root: RefObject<HTMLElement | null>,
  img: Size,
  api: CanvasViewApi,
  host: PointerHost,
  space: RefObject<boolean>,
  onPointerMoved: () => void,
): CanvasPointer {
  const drag = useRef<Drag | null>(null);
  const provisional = useRef<FracBox | null>(null);
  const pointer = useRef<XY | null>(null);
  const [hoveredId, setHoveredId] = useState<string | null>(null);
  const latest = useRef(host);
  latest.current = host;

  const locate = useCallback(
    (e: PointerEvent) => {
      const r = root.current!.getBoundingClientRect();
      const p = screen(e.clientX - r.left, e.clientY - r.top);
      return { p, at: toFrac(api.viewRef.current, img, p) };
    },
    [root, api, img],
  );

  const onPointerDown = useCallback(
    (e: PointerEvent<HTMLDivElement>) => {
      const h = latest.current;
      if (!h.hasPicture || drag.current) return;
      if (e.button === 1) e.preventDefault();
      const { p, at } = locate(e);
      const handle = ((e.target as Element).closest('[data-handle]') as HTMLElement | null)?.dataset.handle as Handle | undefined;
      const action = pressAction({
        tool: h.tool,
        button: e.button,
        alt: e.altKey,
        space: space.current,
        at,
        screen: p,
        handle: handle ?? null,
        view: api.viewRef.current,
        img,
        shapes: h.shapes,
        selectedId: h.selectedId,
        pointSize: h.pointSize,
      });
      switch (action.kind) {
        case 'removePoint':
          h.onPointRemove?.(action.id);
          return;
        case 'pointHit':
          h.onPointHit?.(action.id);
          return;
        case 'point':
          if (isSoundBox(action.box)) h.onPoint?.(action.box);
          return;
        case 'drag':
          root.current!.setPointerCapture?.(e.pointerId);
          drag.current = action.drag;
          provisional.current = null;
          if (action.select !== undefined) h.onSelect?.(action.select);
          if (action.drawStart) h.onDrawStart?.();
          setHoveredId(null);
          api.requestFrame();
      }
    },
    [root, api, img, locate, space],
  );

  const onPointerMove = useCallback(
    (e: PointerEvent<HTMLDivElement>) => {
      const { p, at } = locate(e);
      pointer.current = p;
      onPointerMoved();
      const d = drag.current;
      if (d) {
        if (d.kind === 'pan') {
          const v = d.startView;
          api.setView({ s: v.s, tx: v.tx + p.x - d.start.x, ty: v.ty + p.y - d.start.y });
          return;
        }
        const next = dragBox(d, at, p, img, e.shiftKey);
        drag.current = next.drag;
        provisional.current = next.box;
        api.requestFrame();
        return;
      }
      const h = latest.current;
      const hoverable = !h.marksHidden && h.shapes.length > 0 && h.shapes.length < HOVER_SHAPE_LIMIT;
      const id = hoverable ? (hitTest(h.shapes, at, img)?.id ?? null) : null;
      setHoveredId((old) => (old === id ? old : id));
    },
    [api, img, locate, onPointerMoved],
  );

  const onPointerUp = useCallback(
    (e: PointerEvent<HTMLDivElement>) => {
      const d = drag.current;
      if (!d) return;
      drag.current = null;
      if (root.current?.hasPointerCapture?.(e.pointerId)) root.current.releasePointerCapture(e.pointerId);
      const box = provisional.current;
      provisional.current = null;
      const h = latest.current;
      const action = releaseAction(d, box, api.viewRef.current, img, h.shapes);
      if (action.kind === 'create' && isSoundBox(action.box)) h.onCreate?.(action.box, action.shape);
      else if (action.kind === 'commit' && isSoundBox(action.box)) h.onCommit?.(action.id, action.box);
      else if (action.kind === 'select') h.onSelect?.(action.id);
      api.requestFrame();
    },
    [root, api, img],
  );

  const onPointerLeave = useCallback(() => {
    pointer.current = null;
    onPointerMoved();
    if (!drag.current) setHoveredId(null);
  }, [onPointerMoved]);

  return { onPointerDown, onPointerMove, onPointerUp, onPointerLeave, drag, provisional, hoveredId, pointer };
}
