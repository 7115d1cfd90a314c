// Keeps the painted shape layer in step with the view at the least painting: see shapeLayer.ts.

import { useEffect, useLayoutEffect, useRef, type RefObject } from 'react';
import type { Size, View } from './geometry';
import { dirtyRegion } from './dirtyRegion';
import { paintShapes, type CanvasShape } from './paintShapes';
import { LAYER_MARGIN, layerTransform, repaintNeed, SETTLE_MS, type PaintedView } from './shapeLayer';

export interface ShapeLayerInput {
  view: View;
  size: Size;
  img: Size;
  shapes: readonly CanvasShape[];
  selectedId: string | null;
  hoveredId: string | null;
  showTags: boolean;
  visible: boolean;
  skipId: string | null;
}

export function useShapeLayer(canvas: RefObject<HTMLCanvasElement | null>, viewRef: RefObject<View>, input: ShapeLayerInput): void {
  const painted = useRef<PaintedView | null>(null);
  const content = useRef<unknown[]>([]);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const latest = useRef(input);
  latest.current = input;

  const place = (view: View) => {
    const el = canvas.current;
    if (!el || !painted.current) return;
    const t = layerTransform(painted.current, view);
    el.style.transform = `translate(${t.x}px, ${t.y}px) scale(${t.k})`;
  };

  /** Paints again only the rectangle an edit of a few shapes touched; false when the whole layer must be painted. */
  const paintPart = (before: readonly CanvasShape[]): boolean => {
    const el = canvas.current;
    const ctx = el?.getContext('2d');
    const view = painted.current;
    if (!el || !ctx || !view) return false;
    const { img, shapes, selectedId, hoveredId, showTags, skipId } = latest.current;
    const shifted = { s: view.s, tx: view.tx + LAYER_MARGIN, ty: view.ty + LAYER_MARGIN };
    const dirty = dirtyRegion(before, shapes, shifted, img);
    const layer = { width: view.width + 2 * LAYER_MARGIN, height: view.height + 2 * LAYER_MARGIN };
    if (!dirty || dirty.width * dirty.height > (layer.width * layer.height) / 4) return false;
    if (dirty.width === 0) return true;
    const dpr = window.devicePixelRatio || 1;
    ctx.save();
    ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
    ctx.beginPath();
    ctx.rect(dirty.left, dirty.top, dirty.width, dirty.height);
    ctx.clip();
    ctx.clearRect(dirty.left, dirty.top, dirty.width, dirty.height);
    paintShapes(ctx, { shapes, view: shifted, img, size: layer, selectedId, hoveredId, showTags, skipId, only: dirty });
    ctx.restore();
    return true;
  };

  const paint = (view: View) => {
    const el = canvas.current;
    if (!el) return;
    const { size, img, shapes, selectedId, hoveredId, showTags, visible, skipId } = latest.current;
    const dpr = window.devicePixelRatio || 1;
    const layer = { width: size.width + 2 * LAYER_MARGIN, height: size.height + 2 * LAYER_MARGIN };
    const w = Math.max(1, Math.round(layer.width * dpr));
    const h = Math.max(1, Math.round(layer.height * dpr));
    if (el.width !== w || el.height !== h) {
      el.width = w;
      el.height = h;
      el.style.width = `${layer.width}px`;
      el.style.height = `${layer.height}px`;
    }
    const ctx = el.getContext('2d');
    if (!ctx) return;
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.clearRect(0, 0, w, h);
    if (visible) {
      ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
      const shifted = { s: view.s, tx: view.tx + LAYER_MARGIN, ty: view.ty + LAYER_MARGIN };
      paintShapes(ctx, { shapes, view: shifted, img, size: layer, selectedId, hoveredId, showTags, skipId });
    }
    painted.current = { ...view, width: size.width, height: size.height };
    place(view);
  };

  useLayoutEffect(() => {
    const { view, size, img, shapes, selectedId, hoveredId, showTags, visible, skipId } = input;
    const key = [shapes, selectedId, hoveredId, showTags, visible, skipId, img.width, img.height];
    const changed = key.some((v, i) => v !== content.current[i]);
    // Only the shapes changed, on a bitmap painted for this very view: mend it where they did.
    const onlyShapes = changed && visible && key.every((v, i) => i === 0 || v === content.current[i]);
    const before = content.current[0] as readonly CanvasShape[] | undefined;
    content.current = key;
    const need = repaintNeed(painted.current, view, size, changed);
    const mended = need === 'now' && onlyShapes && !!before && repaintNeed(painted.current, view, size, false) === 'no' && paintPart(before);
    if (mended) place(view);
    else if (need === 'now') paint(view);
    else place(view);
    clearTimeout(timer.current);
    if (need === 'when-settled') timer.current = setTimeout(() => paint(viewRef.current), SETTLE_MS);
  });

  useEffect(() => () => clearTimeout(timer.current), []);
}
