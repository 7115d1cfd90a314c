// Draws every shape onto one 2D canvas layer. A DOM element per shape would make each
// pan or zoom frame touch thousands of nodes; here a frame is one pass that groups the
// outlines by style into a few paths, skips what lies off screen, and writes the tags.

import type { Shape } from '../../projects/types';
import type { CanvasShape } from './canvasShape';
import { intersects, paintBounds } from './dirtyRegion';
import { boxToScreen, type ScreenRect, type Size, type View } from './geometry';
import { STAMP_MAX, stampOutlines } from './outlineSprites';

export type { CanvasShape } from './canvasShape';

export interface PaintInput {
  shapes: readonly CanvasShape[];
  view: View;
  img: Size;
  size: Size;
  selectedId: string | null;
  hoveredId: string | null;
  showTags: boolean;
  /** A shape drawn elsewhere for now, e.g. the one being moved or resized. */
  skipId: string | null;
  /** Paint only what reaches into this rectangle (the caller has cleared and clipped it); strokes keep their order. */
  only?: ScreenRect;
}

const OUTLINE = 2;
/** The outline sits just outside the box: its centre line is this far out. */
const OUTSET = OUTLINE / 2;
const FADED_ALPHA = 0.35;
const DASH = [6, 4];
export const TAG_MIN_WIDTH = 36;
const TAG_H = 15;
const TAG_PAD = 4;
const TAG_FONT = '600 10.5px "IBM Plex Sans", system-ui, sans-serif';
const TAG_TEXT = '#0b0d12';
const DOT_R = 2.5;
// Without a GPU one stroke of thousands of curved outlines costs two to three times as much
// as the same outlines stroked a few dozen at a time.
const OUTLINES_PER_STROKE = 64;

function addOutline(path: Path2D, shape: Shape, r: ScreenRect, out: number): void {
  if (shape === 'ellipse') {
    const cx = r.left + r.width / 2;
    const cy = r.top + r.height / 2;
    const rx = r.width / 2 + out;
    const ry = r.height / 2 + out;
    path.moveTo(cx + rx, cy);
    path.ellipse(cx, cy, rx, ry, 0, 0, Math.PI * 2);
  } else {
    // On whole pixels a 2 px line covers exactly two rows of pixels instead of three blurred ones.
    const left = Math.round(r.left - out);
    const top = Math.round(r.top - out);
    path.rect(left, top, Math.round(r.left + r.width + out) - left, Math.round(r.top + r.height + out) - top);
  }
}

function offScreen(r: ScreenRect, size: Size): boolean {
  const m = 24;
  return r.left + r.width < -m || r.top + r.height < -m || r.left > size.width + m || r.top > size.height + TAG_H + m;
}

const textWidths = new Map<string, number>();

function tagWidth(ctx: CanvasRenderingContext2D, text: string): number {
  let w = textWidths.get(text);
  if (w === undefined) {
    w = ctx.measureText(text).width;
    if (textWidths.size > 5000) textWidths.clear();
    textWidths.set(text, w);
  }
  return w;
}

function paintTag(ctx: CanvasRenderingContext2D, s: CanvasShape, r: ScreenRect): void {
  if (!s.tag) return;
  const w = tagWidth(ctx, s.tag) + 2 * TAG_PAD + (s.noteDot ? DOT_R * 2 + 3 : 0);
  const x = Math.round(r.left - OUTLINE);
  const y = Math.round(r.top - OUTLINE - TAG_H);
  ctx.globalAlpha = s.faded ? FADED_ALPHA : 1;
  ctx.fillStyle = s.color;
  ctx.fillRect(x, y, w, TAG_H);
  ctx.fillStyle = TAG_TEXT;
  ctx.fillText(s.tag, x + TAG_PAD, y + TAG_H / 2 + 0.5);
  if (s.noteDot) {
    ctx.beginPath();
    ctx.arc(x + w - TAG_PAD - DOT_R, y + TAG_H / 2, DOT_R, 0, Math.PI * 2);
    ctx.fill();
  }
}

function strokeGroup(ctx: CanvasRenderingContext2D, color: string, dashed: boolean, faded: boolean, path: Path2D): void {
  ctx.globalAlpha = faded ? FADED_ALPHA : 1;
  ctx.strokeStyle = color;
  ctx.lineWidth = OUTLINE;
  ctx.setLineDash(dashed ? DASH : []);
  ctx.stroke(path);
}

/** Paints the shapes in container pixels; the caller has scaled the context for the device pixel ratio and cleared it. */
export function paintShapes(ctx: CanvasRenderingContext2D, input: PaintInput): void {
  const { shapes, view, img, size, selectedId, hoveredId, showTags, skipId, only } = input;
  const groups = new Map<string, { color: string; dashed: boolean; faded: boolean; paths: Path2D[]; count: number; small: ScreenRect[] }>();
  const tags: { s: CanvasShape; r: ScreenRect }[] = [];
  let selected: { s: CanvasShape; r: ScreenRect } | null = null;

  for (const s of shapes) {
    if (s.id === skipId) continue;
    const r = boxToScreen(view, img, s);
    if (s.id === selectedId) {
      selected = { s, r };
      continue;
    }
    if (offScreen(r, size)) continue;
    const key = `${s.color}|${s.dashed ? 1 : 0}|${s.faded ? 1 : 0}`;
    let g = groups.get(key);
    if (!g) {
      g = { color: s.color, dashed: !!s.dashed, faded: !!s.faded, paths: [], count: 0, small: [] };
      groups.set(key, g);
    }
    if (only && !intersects(paintBounds(s, view, img), only)) continue;
    if (s.shape === 'ellipse' && r.width <= STAMP_MAX && r.height <= STAMP_MAX) g.small.push(r);
    else {
      if (g.count++ % OUTLINES_PER_STROKE === 0) g.paths.push(new Path2D());
      addOutline(g.paths[g.paths.length - 1], s.shape, r, OUTSET);
    }
    if (showTags && s.tag && (s.id === hoveredId || r.width >= TAG_MIN_WIDTH)) tags.push({ s, r });
  }

  const dpr = ctx.getTransform().a || 1;
  for (const g of groups.values()) {
    for (const path of g.paths) strokeGroup(ctx, g.color, g.dashed, g.faded, path);
    if (g.small.length === 0) continue;
    const style = { color: g.color, dashed: g.dashed, faded: g.faded, width: OUTLINE, outset: OUTSET, dash: DASH, alpha: g.faded ? FADED_ALPHA : 1 };
    ctx.globalAlpha = 1;
    const missed = stampOutlines(ctx, style, g.small, dpr);
    if (missed.length === 0) continue;
    const path = new Path2D();
    for (const r of missed) addOutline(path, 'ellipse', r, OUTSET);
    strokeGroup(ctx, g.color, g.dashed, g.faded, path);
  }

  if (selected) {
    const { s, r } = selected;
    const ring = new Path2D();
    addOutline(ring, s.shape, r, OUTLINE + 1.5);
    ctx.globalAlpha = 1;
    ctx.setLineDash([]);
    ctx.strokeStyle = 'rgba(0,0,0,0.75)';
    ctx.lineWidth = 3;
    ctx.stroke(ring);
    const white = new Path2D();
    addOutline(white, s.shape, r, OUTLINE + 1);
    ctx.strokeStyle = '#fff';
    ctx.lineWidth = 2;
    ctx.stroke(white);
    const own = new Path2D();
    addOutline(own, s.shape, r, OUTSET);
    strokeGroup(ctx, s.color, !!s.dashed, !!s.faded, own);
    if (showTags && s.tag) tags.push({ s, r });
  }

  if (tags.length > 0) {
    ctx.setLineDash([]);
    ctx.font = TAG_FONT;
    ctx.textBaseline = 'middle';
    for (const { s, r } of tags) paintTag(ctx, s, r);
  }
  ctx.globalAlpha = 1;
}
