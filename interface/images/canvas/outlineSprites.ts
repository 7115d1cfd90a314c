// Small round outlines stamped from pictures painted once. Without a GPU, stroking an
// ellipse costs far more than copying a few pixels, and a photo full of cells seen whole
// shows thousands of them only a few pixels across; a stamp lands on the nearest device
// pixel, which at those sizes cannot be told from the stroked outline.

/** Round outlines up to this size on screen (CSS pixels, each way) are stamped. */
export const STAMP_MAX = 24;
const MAX_STAMPS = 8192;

export interface OutlineStyle {
  color: string;
  dashed: boolean;
  faded: boolean;
  /** Line width and how far outside the box the line's centre runs, in CSS pixels. */
  width: number;
  outset: number;
  dash: readonly number[];
  alpha: number;
}

interface Box {
  left: number;
  top: number;
  width: number;
  height: number;
}

interface Stamp {
  x: number;
  y: number;
  w: number;
  h: number;
}

// Every stamp lives in one atlas: a canvas made per stamp would cost more than it saves.
const ATLAS_SIDE = 512;
type AtlasContext = CanvasRenderingContext2D | OffscreenCanvasRenderingContext2D;
let atlas: { canvas: HTMLCanvasElement; ctx: AtlasContext } | { canvas: OffscreenCanvas; ctx: AtlasContext } | null = null;
let atlasCtx: AtlasContext | null = null;
/** What stamps are drawn from: a still picture of the atlas, taken again once it gained stamps. */
let source: CanvasImageSource | null = null;
const stamps = new Map<string, Stamp>();
let shelf = { x: 0, y: 0, h: 0 };

function newAtlas(): typeof atlas {
  const off = typeof OffscreenCanvas === 'undefined' ? null : new OffscreenCanvas(ATLAS_SIDE, ATLAS_SIDE);
  const offCtx = off?.getContext('2d');
  if (off && offCtx) return { canvas: off, ctx: offCtx };
  const canvas = document.createElement('canvas');
  canvas.width = ATLAS_SIDE;
  canvas.height = ATLAS_SIDE;
  const ctx = canvas.getContext('2d');
  return ctx ? { canvas, ctx } : null;
}

function resetAtlas(): boolean {
  atlas ??= newAtlas();
  if (atlas) {
    atlas.ctx.setTransform(1, 0, 0, 1, 0, 0);
    atlas.ctx.clearRect(0, 0, ATLAS_SIDE, ATLAS_SIDE);
  }
  atlasCtx = atlas?.ctx ?? null;
  dropSource();
  stamps.clear();
  shelf = { x: 0, y: 0, h: 0 };
  return !!atlasCtx;
}

/** Lets go of the still picture at once: one per new stamp would otherwise wait for the collector. */
function dropSource(): void {
  if (typeof ImageBitmap !== 'undefined' && source instanceof ImageBitmap) source.close();
  source = null;
}

/**
 * The atlas as stamps are drawn from it. Without a GPU a stamp drawn from a bitmap costs
 * about half of one drawn from a canvas, in the call and again when the layer is rastered.
 */
function atlasSource(): CanvasImageSource | null {
  if (source || !atlas) return source;
  if (atlas.canvas instanceof HTMLCanvasElement) return (source = atlas.canvas);
  const bitmap = atlas.canvas.transferToImageBitmap();
  // The transfer leaves the atlas blank: its stamps go back, for the next ones made beside them.
  atlas.ctx.drawImage(bitmap, 0, 0);
  return (source = bitmap);
}

/** A free cell of the atlas, on the current shelf or a new one; null when the atlas is full. */
function place(w: number, h: number): { x: number; y: number } | null {
  if (shelf.x + w > ATLAS_SIDE) shelf = { x: 0, y: shelf.y + shelf.h, h: 0 };
  if (shelf.y + h > ATLAS_SIDE || w > ATLAS_SIDE) return null;
  const at = { x: shelf.x, y: shelf.y };
  shelf.x += w;
  shelf.h = Math.max(shelf.h, h);
  return at;
}

function stampFor(style: OutlineStyle, w: number, h: number, dpr: number, pad: number): Stamp | null {
  const key = `${style.color}|${style.dashed ? 1 : 0}|${style.faded ? 1 : 0}|${w}x${h}|${dpr}`;
  const known = stamps.get(key);
  if (known) return known;
  if (!atlasCtx && !resetAtlas()) return null;
  const cw = w + 2 * pad;
  const ch = h + 2 * pad;
  let at = place(cw, ch);
  if (!at) {
    if (stamps.size >= MAX_STAMPS || !resetAtlas()) return null;
    at = place(cw, ch);
    if (!at) return null;
  }
  const g = atlasCtx!;
  g.save();
  g.beginPath();
  g.rect(at.x, at.y, cw, ch);
  g.clip();
  g.setTransform(dpr, 0, 0, dpr, at.x, at.y);
  const cx = (pad + w / 2) / dpr;
  const cy = (pad + h / 2) / dpr;
  const rx = w / 2 / dpr + style.outset;
  const ry = h / 2 / dpr + style.outset;
  g.globalAlpha = style.alpha;
  g.strokeStyle = style.color;
  g.lineWidth = style.width;
  g.setLineDash(style.dashed ? [...style.dash] : []);
  g.beginPath();
  // The same start point as a stroked outline, so a dash pattern begins where it would.
  g.moveTo(cx + rx, cy);
  g.ellipse(cx, cy, rx, ry, 0, 0, Math.PI * 2);
  g.stroke();
  g.restore();
  dropSource();
  const stamp = { x: at.x, y: at.y, w: cw, h: ch };
  stamps.set(key, stamp);
  return stamp;
}

/**
 * Stamps round outlines around boxes given in CSS pixels of a context scaled for the device
 * pixel ratio `dpr`; answers the boxes no stamp could be made for (the caller strokes them).
 * Every stamp is made before the first is drawn: drawing from the atlas and then writing to
 * it again would copy the whole atlas each time.
 */
export function stampOutlines(ctx: CanvasRenderingContext2D, style: OutlineStyle, boxes: readonly Box[], dpr: number): Box[] {
  const pad = Math.ceil((style.outset + style.width) * dpr) + 1;
  const ready: { box: Box; stamp: Stamp }[] = [];
  const missed: Box[] = [];
  for (const box of boxes) {
    const w = Math.max(1, Math.round(box.width * dpr));
    const h = Math.max(1, Math.round(box.height * dpr));
    const stamp = stampFor(style, w, h, dpr, pad);
    if (stamp) ready.push({ box, stamp });
    else missed.push(box);
  }
  // A reset of a full atlas while making stamps leaves earlier ones pointing at wiped cells.
  const valid = new Set(stamps.values());
  const from = ready.length > 0 ? atlasSource() : null;
  for (const { box, stamp } of ready) {
    if (!from || !valid.has(stamp)) {
      missed.push(box);
      continue;
    }
    const x = Math.round(box.left * dpr) - pad;
    const y = Math.round(box.top * dpr) - pad;
    ctx.drawImage(from, stamp.x, stamp.y, stamp.w, stamp.h, x / dpr, y / dpr, stamp.w / dpr, stamp.h / dpr);
  }
  return missed;
}
