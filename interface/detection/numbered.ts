// The picture of a hybrid request: the view of the image with every candidate outlined in
// cyan and its number on a dark label, so the model can answer by number.

import type { FractionRect, SegmentationCandidate } from './context';
import { encodeJpeg, IMAGE_QUALITY, preparedSize, regionCanvas, type PixelRect, type PreparedImage } from './imagePrep';

const CYAN = '#00e5ff';

export interface NumberedLayout {
  source: PixelRect;
  width: number;
  height: number;
  lineWidth: number;
  fontSize: number;
}

export function numberedLayout(W: number, H: number, view: FractionRect): NumberedLayout {
  const source = { x: view.x * W, y: view.y * H, w: view.w * W, h: view.h * H };
  const { width, height } = preparedSize(source.w, source.h);
  return {
    source,
    width,
    height,
    lineWidth: Math.max(1, Math.round(width / 900)),
    fontSize: Math.max(11, Math.round(width / 110)),
  };
}

/** A candidate's rectangle in canvas pixels. */
export function candidateRect(c: SegmentationCandidate, view: FractionRect, width: number, height: number): PixelRect {
  return {
    x: ((c.x - view.x) / view.w) * width,
    y: ((c.y - view.y) / view.h) * height,
    w: (c.w / view.w) * width,
    h: (c.h / view.h) * height,
  };
}

/** The label's top: just above the rectangle when that is inside the picture, else just inside it. */
export function labelTop(rectTop: number, fontSize: number): number {
  const above = rectTop - fontSize - 2;
  return above >= 0 ? above : rectTop + 1;
}

export function drawNumbered(
  picture: CanvasImageSource,
  W: number,
  H: number,
  view: FractionRect,
  candidates: readonly SegmentationCandidate[],
): HTMLCanvasElement {
  const layout = numberedLayout(W, H, view);
  const { source, width, height, lineWidth, fontSize } = layout;
  const { canvas, ctx } = regionCanvas(picture, source, width, height);
  ctx.lineWidth = lineWidth;
  ctx.font = `600 ${fontSize}px sans-serif`;
  ctx.textBaseline = 'top';
  for (const c of candidates) {
    const r = candidateRect(c, view, width, height);
    ctx.strokeStyle = CYAN;
    ctx.strokeRect(r.x, r.y, r.w, r.h);
    const text = String(c.id);
    const top = labelTop(r.y, fontSize);
    ctx.fillStyle = 'rgba(0,0,0,0.75)';
    ctx.fillRect(r.x, top, ctx.measureText(text).width + 4, fontSize + 2);
    ctx.fillStyle = CYAN;
    ctx.fillText(text, r.x + 2, top + 1);
  }
  return canvas;
}

export async function numberedPicture(
  picture: CanvasImageSource,
  W: number,
  H: number,
  view: FractionRect,
  candidates: readonly SegmentationCandidate[],
): Promise<PreparedImage> {
  return encodeJpeg(drawNumbered(picture, W, H, view, candidates), IMAGE_QUALITY);
}
