// The canvas's geometry, free of React and of the DOM. Three coordinate spaces meet here
// and each has its own branded type, so a screen point can never be passed where a
// picture point is meant: fractions 0..1 of the picture (what records store), picture
// pixels, and screen pixels relative to the canvas container's top-left corner.

declare const space: unique symbol;
type In<T, S extends string> = T & { readonly [space]: S };

export interface XY {
  x: number;
  y: number;
}

export type FracPoint = In<XY, 'frac'>;
export type ImgPoint = In<XY, 'imgPx'>;
export type ScreenPoint = In<XY, 'screen'>;

/** A box as the records keep it: top-left corner and size, fractions of the picture. */
export interface PlainBox {
  x: number;
  y: number;
  w: number;
  h: number;
}
export type FracBox = In<PlainBox, 'frac'>;

/** A rectangle on screen, relative to the container. */
export interface ScreenRect {
  left: number;
  top: number;
  width: number;
  height: number;
}

export interface Size {
  width: number;
  height: number;
}

/** Screen pixels per picture pixel, and the screen position of the picture's corner. */
export interface View {
  s: number;
  tx: number;
  ty: number;
}

export const MIN_SCALE = 0.05;
export const MAX_SCALE = 40;
/** A drawing smaller than this on screen counts as a click. */
export const MIN_DRAW_PX = 4;
/** A press must travel this far on screen before a move starts. */
export const MOVE_START_PX = 3;
/** Opposite edges of a resized box stay at least this far apart (fraction of the picture). */
export const MIN_EDGE_GAP = 0.002;
/** From this many shapes on, hovering no longer looks for the shape under the pointer. */
export const HOVER_SHAPE_LIMIT = 3000;
export const ZOOM_STEP_IN = 1.25;
export const ZOOM_STEP_OUT = 0.8;

const FIT_SIDE_MARGIN = 32;
const FIT_TOP_MARGIN = 16;
/** Room for the zoom controls under the picture. */
export const CONTROLS_HEIGHT = 56;

export const frac = (x: number, y: number) => ({ x, y }) as FracPoint;
export const screen = (x: number, y: number) => ({ x, y }) as ScreenPoint;
export const fracBox = (b: PlainBox) => ({ x: b.x, y: b.y, w: b.w, h: b.h }) as FracBox;

export function clamp(v: number, low: number, high: number): number {
  return Math.min(high, Math.max(low, v));
}

export function clampScale(s: number): number {
  return clamp(s, MIN_SCALE, MAX_SCALE);
}

export function toScreen(view: View, img: Size, p: FracPoint): ScreenPoint {
  return screen(view.tx + p.x * img.width * view.s, view.ty + p.y * img.height * view.s);
}

export function toFrac(view: View, img: Size, p: ScreenPoint): FracPoint {
  return frac((p.x - view.tx) / (img.width * view.s), (p.y - view.ty) / (img.height * view.s));
}

export function fracToImg(img: Size, p: FracPoint): ImgPoint {
  return { x: p.x * img.width, y: p.y * img.height } as ImgPoint;
}

export function isInside(p: FracPoint): boolean {
  return p.x >= 0 && p.x <= 1 && p.y >= 0 && p.y <= 1;
}

export function clampFrac(p: FracPoint): FracPoint {
  return frac(clamp(p.x, 0, 1), clamp(p.y, 0, 1));
}

export function boxToScreen(view: View, img: Size, b: PlainBox): ScreenRect {
  const sx = img.width * view.s;
  const sy = img.height * view.s;
  return { left: view.tx + b.x * sx, top: view.ty + b.y * sy, width: b.w * sx, height: b.h * sy };
}

/**
 * The view that shows the whole picture centred above the controls, or null when the
 * container leaves no room (a hidden tab, a collapsed panel, a first layout at 0 × 0):
 * fitting then would give a zero or negative scale, and with it NaN boxes or a mirrored
 * picture.
 */
export function fitView(container: Size, img: Size): View | null {
  const roomW = container.width - FIT_SIDE_MARGIN;
  const roomH = container.height - FIT_TOP_MARGIN - CONTROLS_HEIGHT;
  if (!(roomW > 0 && roomH > 0 && img.width > 0 && img.height > 0)) return null;
  const s = clampScale(Math.min(roomW / img.width, roomH / img.height));
  if (!Number.isFinite(s)) return null;
  return {
    s,
    tx: (container.width - img.width * s) / 2,
    ty: Math.max(8, (container.height - CONTROLS_HEIGHT - img.height * s) / 2),
  };
}

/** Zoom by `factor` keeping the screen point `p` over the same picture point. */
export function zoomAbout(view: View, factor: number, p: XY): View {
  const s = clampScale(view.s * factor);
  const k = s / view.s;
  return { s, tx: p.x - (p.x - view.tx) * k, ty: p.y - (p.y - view.ty) * k };
}

const LINE_PX = 16;
const PINCH_RATE = 0.01;
const WHEEL_RATE = 0.0018;

/** The zoom factor of one wheel event; Ctrl marks a pinch gesture, which zooms faster. */
export function wheelZoomFactor(deltaY: number, deltaMode: number, ctrl: boolean): number {
  const d = deltaMode === 1 ? deltaY * LINE_PX : deltaY;
  return Math.exp(-d * (ctrl ? PINCH_RATE : WHEEL_RATE));
}

/**
 * The box between the drag's start and the pointer, the pointer kept inside the picture.
 * Squared boxes are square in picture pixels, take the longer side in the drag's
 * direction (a zero direction counts as positive), and shrink where the picture ends so
 * the square never leaves it.
 */
export function drawnBox(start: FracPoint, current: FracPoint, img: Size, square: boolean): FracBox {
  const c = clampFrac(current);
  let ex = c.x;
  let ey = c.y;
  if (square) {
    const dx = (c.x - start.x) * img.width;
    const dy = (c.y - start.y) * img.height;
    const sx = dx < 0 ? -1 : 1;
    const sy = dy < 0 ? -1 : 1;
    const roomX = (sx > 0 ? 1 - start.x : start.x) * img.width;
    const roomY = (sy > 0 ? 1 - start.y : start.y) * img.height;
    const side = Math.max(0, Math.min(Math.max(Math.abs(dx), Math.abs(dy)), roomX, roomY));
    ex = clamp(start.x + (sx * side) / img.width, 0, 1);
    ey = clamp(start.y + (sy * side) / img.height, 0, 1);
  }
  return fracBox({ x: Math.min(start.x, ex), y: Math.min(start.y, ey), w: Math.abs(ex - start.x), h: Math.abs(ey - start.y) });
}

/** The start box moved by the pointer's travel, kept inside the picture. */
export function movedBox(start: PlainBox, dx: number, dy: number): FracBox {
  return fracBox({
    x: clamp(start.x + dx, 0, Math.max(0, 1 - start.w)),
    y: clamp(start.y + dy, 0, Math.max(0, 1 - start.h)),
    w: start.w,
    h: start.h,
  });
}

export const HANDLES = ['nw', 'n', 'ne', 'e', 'se', 's', 'sw', 'w'] as const;
export type Handle = (typeof HANDLES)[number];

/** The handle's edges follow the pointer (kept in the picture), never closer than MIN_EDGE_GAP to their opposite. */
export function resizedBox(start: PlainBox, handle: Handle, pointer: FracPoint): FracBox {
  const p = clampFrac(pointer);
  let left = start.x;
  let top = start.y;
  let right = start.x + start.w;
  let bottom = start.y + start.h;
  if (handle.includes('w')) left = Math.max(0, Math.min(p.x, right - MIN_EDGE_GAP));
  if (handle.includes('e')) right = Math.min(1, Math.max(p.x, left + MIN_EDGE_GAP));
  if (handle.includes('n')) top = Math.max(0, Math.min(p.y, bottom - MIN_EDGE_GAP));
  if (handle.includes('s')) bottom = Math.min(1, Math.max(p.y, top + MIN_EDGE_GAP));
  return fracBox({ x: left, y: top, w: right - left, h: bottom - top });
}

/** Where each handle sits on the shape's screen rectangle. */
export function handlePoint(rect: ScreenRect, handle: Handle): XY {
  const x = handle.includes('w') ? rect.left : handle.includes('e') ? rect.left + rect.width : rect.left + rect.width / 2;
  const y = handle.includes('n') ? rect.top : handle.includes('s') ? rect.top + rect.height : rect.top + rect.height / 2;
  return { x, y };
}

export const HANDLES_MIN_PX = 40;

export function showsHandles(rect: ScreenRect): boolean {
  return rect.width >= HANDLES_MIN_PX && rect.height >= HANDLES_MIN_PX;
}

export interface HitShape extends PlainBox {
  id: string;
}

function centreDistancePx(b: PlainBox, p: FracPoint, img: Size): number {
  return Math.hypot((b.x + b.w / 2 - p.x) * img.width, (b.y + b.h / 2 - p.y) * img.height);
}

/** Among the shapes whose box holds the point (edges included), the one whose centre is nearest in picture pixels. */
export function hitTest<T extends HitShape>(shapes: readonly T[], p: FracPoint, img: Size): T | null {
  let best: T | null = null;
  let bestD = Infinity;
  for (const sh of shapes) {
    if (p.x < sh.x || p.x > sh.x + sh.w || p.y < sh.y || p.y > sh.y + sh.h) continue;
    const d = centreDistancePx(sh, p, img);
    if (d < bestD) {
      bestD = d;
      best = sh;
    }
  }
  return best;
}

/** A counted point is hit near its centre only, so cells that touch can still be added beside it. */
export const POINT_HIT_FRACTION = 0.45;

export function pointHit<T extends HitShape>(shapes: readonly T[], p: FracPoint, img: Size): T | null {
  const hit = hitTest(shapes, p, img);
  if (!hit) return null;
  const limit = POINT_HIT_FRACTION * Math.min(hit.w * img.width, hit.h * img.height);
  return centreDistancePx(hit, p, img) <= limit ? hit : null;
}

/** A square of `sizePx` picture pixels centred on the point and moved to lie wholly inside the picture. */
export function pointSquare(p: FracPoint, sizePx: number, img: Size): FracBox {
  const w = Math.min(1, sizePx / img.width);
  const h = Math.min(1, sizePx / img.height);
  return fracBox({ x: clamp(p.x - w / 2, 0, 1 - w), y: clamp(p.y - h / 2, 0, 1 - h), w, h });
}

/** A box that can safely reach a record: finite, inside the picture, not negative. */
export function isSoundBox(b: PlainBox): boolean {
  const values = [b.x, b.y, b.w, b.h];
  return values.every(Number.isFinite) && b.w >= 0 && b.h >= 0 && b.x >= 0 && b.y >= 0 && b.x + b.w <= 1 + 1e-9 && b.y + b.h <= 1 + 1e-9;
}
