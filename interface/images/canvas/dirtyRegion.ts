// The part of the painted shape layer that an edit of a few shapes touches. Stroking
// thousands of outlines takes tens of milliseconds without a GPU; an edit of one shape
// (a move, its undo, an added mark) repaints only the rectangle around its old and new
// places, with every shape that reaches into it painted again in the same order.

import { boxToScreen, type ScreenRect, type Size, type View } from './geometry';
import type { CanvasShape } from './canvasShape';

/** Beyond this many changed shapes the whole layer is painted again. */
export const MAX_DIRTY_SHAPES = 64;

// Outline, selection ring and tag reach outside a shape's box by at most this much.
const RING = 6;
const TAG_H = 15;
const TAG_CHAR = 7;
const TAG_PAD = 12;

/** Where a shape may paint, in layer pixels: its outline or ring, and its tag above the left corner. */
export function paintBounds(s: CanvasShape, view: View, img: Size): ScreenRect {
  const r = boxToScreen(view, img, s);
  const tagW = s.tag ? s.tag.length * TAG_CHAR + TAG_PAD : 0;
  const left = r.left - RING;
  const top = r.top - RING - (s.tag ? TAG_H : 0);
  return { left, top, width: Math.max(r.width + 2 * RING, tagW + RING), height: r.height + 2 * RING + (s.tag ? TAG_H : 0) };
}

export function intersects(a: ScreenRect, b: ScreenRect): boolean {
  return a.left < b.left + b.width && b.left < a.left + a.width && a.top < b.top + b.height && b.top < a.top + a.height;
}

function union(a: ScreenRect | null, b: ScreenRect): ScreenRect {
  if (!a) return b;
  const left = Math.min(a.left, b.left);
  const top = Math.min(a.top, b.top);
  return { left, top, width: Math.max(a.left + a.width, b.left + b.width) - left, height: Math.max(a.top + a.height, b.top + b.height) - top };
}

const sameShape = (a: CanvasShape, b: CanvasShape) =>
  a.x === b.x &&
  a.y === b.y &&
  a.w === b.w &&
  a.h === b.h &&
  a.shape === b.shape &&
  a.color === b.color &&
  a.tag === b.tag &&
  !!a.noteDot === !!b.noteDot &&
  !!a.dashed === !!b.dashed &&
  !!a.faded === !!b.faded;

const styleKey = (s: CanvasShape) => `${s.color}|${s.dashed ? 1 : 0}|${s.faded ? 1 : 0}`;

function styleOrder(shapes: readonly CanvasShape[]): string {
  const seen = new Set<string>();
  for (const s of shapes) seen.add(styleKey(s));
  return [...seen].join('\n');
}

/**
 * The layer rectangle that holds every change from `before` to `after`, rounded out to whole
 * pixels; null when the whole layer must be painted again (many changes, or outlines of
 * another style now stroked in another order).
 */
export function dirtyRegion(before: readonly CanvasShape[], after: readonly CanvasShape[], view: View, img: Size): ScreenRect | null {
  const old = new Map(before.map((s) => [s.id, s]));
  let dirty: ScreenRect | null = null;
  let changed = 0;
  for (const s of after) {
    const was = old.get(s.id);
    old.delete(s.id);
    if (was && sameShape(was, s)) continue;
    if (++changed > MAX_DIRTY_SHAPES) return null;
    dirty = union(dirty, paintBounds(s, view, img));
    if (was) dirty = union(dirty, paintBounds(was, view, img));
  }
  for (const was of old.values()) {
    if (++changed > MAX_DIRTY_SHAPES) return null;
    dirty = union(dirty, paintBounds(was, view, img));
  }
  if (!dirty) return { left: 0, top: 0, width: 0, height: 0 };
  if (styleOrder(before) !== styleOrder(after)) return null;
  const left = Math.floor(dirty.left);
  const top = Math.floor(dirty.top);
  return { left, top, width: Math.ceil(dirty.left + dirty.width) - left, height: Math.ceil(dirty.top + dirty.height) - top };
}
