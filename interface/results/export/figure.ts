// A PNG figure of one image with its shapes outlined and a legend of counts, for slides
// and papers.

import { canvasToBlob, makeCanvas } from '../../images/decode';
import { acquireImageUrl, loadImageElement } from '../../images/imageCache';
import type { Label } from '../../projects/types';
import type { AnnotationImage, AnnotationShape } from './sources';
import { interfaceError } from '../../ground/errors';

export const FIGURE_FAILED = 'No se pudo generar la imagen';
/**
 * The largest canvas both engines draw: Chromium and WebKit refuse more than 2^28 pixels,
 * and a side of 16 384 keeps every figure inside that.
 */
export const FIGURE_MAX_SIDE = 16384;
const MISSING_COLOR = '#ffffff';

export interface FigureSize {
  width: number;
  height: number;
  scaled: boolean;
}

/** The natural size, or the largest size of the same shape that a canvas can hold. */
export function figureSize(width: number, height: number): FigureSize {
  const s = Math.min(1, FIGURE_MAX_SIDE / Math.max(width, height));
  if (s >= 1) return { width, height, scaled: false };
  return { width: Math.max(1, Math.floor(width * s)), height: Math.max(1, Math.floor(height * s)), scaled: true };
}

export function figureFont(size: { width: number; height: number }): { line: number; unit: number; font: string } {
  const s = Math.max(size.width, size.height);
  const unit = Math.max(10, Math.round(s / 90));
  return { line: Math.max(1.5, Math.round(s / 700)), unit, font: `600 ${unit}px "IBM Plex Sans", system-ui, sans-serif` };
}

function outline(ctx: CanvasRenderingContext2D, shape: AnnotationShape, width: number, height: number): void {
  const x = shape.x * width;
  const y = shape.y * height;
  const w = shape.w * width;
  const h = shape.h * height;
  ctx.beginPath();
  if (shape.shape === 'ellipse') ctx.ellipse(x + w / 2, y + h / 2, Math.abs(w / 2), Math.abs(h / 2), 0, 0, 2 * Math.PI);
  else ctx.rect(x, y, w, h);
}

/** Draws the picture, every shape twice (a dark halo under its colour) and the legend. */
export function drawFigure(
  ctx: CanvasRenderingContext2D,
  picture: CanvasImageSource,
  size: { width: number; height: number },
  shapes: readonly AnnotationShape[],
  labels: readonly Label[],
): void {
  const { width, height } = size;
  const { line, unit, font } = figureFont(size);
  const byId = new Map(labels.map((l) => [l.id, l]));
  ctx.drawImage(picture, 0, 0, width, height);
  for (const shape of shapes) {
    outline(ctx, shape, width, height);
    ctx.globalAlpha = 0.6;
    ctx.strokeStyle = '#000000';
    ctx.lineWidth = line + 2;
    ctx.stroke();
    ctx.globalAlpha = 1;
    ctx.strokeStyle = byId.get(shape.labelId)?.color ?? MISSING_COLOR;
    ctx.lineWidth = line;
    ctx.stroke();
  }

  const counts = new Map<string, number>();
  for (const s of shapes) if (byId.has(s.labelId)) counts.set(s.labelId, (counts.get(s.labelId) ?? 0) + 1);
  const entries = labels.filter((l) => counts.has(l.id)).map((l) => ({ label: l, text: `${l.name}: ${counts.get(l.id)}` }));
  if (entries.length === 0) return;
  const p = Math.round(0.6 * unit);
  const t = Math.round(1.45 * unit);
  ctx.font = font;
  ctx.textBaseline = 'top';
  const widest = entries.reduce((m, e) => Math.max(m, ctx.measureText(e.text).width), -Infinity);
  ctx.globalAlpha = 0.65;
  ctx.fillStyle = '#000000';
  ctx.fillRect(p, p, widest + 3 * p + unit, t * entries.length + 2 * p);
  ctx.globalAlpha = 1;
  entries.forEach((e, i) => {
    const squareTop = 2 * p + t * i + (t - unit) / 2;
    ctx.fillStyle = e.label.color;
    ctx.fillRect(2 * p, squareTop, 0.8 * unit, 0.8 * unit);
    ctx.fillStyle = '#ffffff';
    ctx.fillText(e.text, 2 * p + 1.2 * unit, squareTop - 0.1 * unit);
  });
}

/**
 * The image from the image cache drawn at its natural size as a PNG. A picture too large
 * for a canvas is drawn smaller; `onScaled` is told the size it got.
 */
export async function renderFigure(
  projectId: string,
  image: AnnotationImage,
  labels: readonly Label[],
  onScaled?: (size: FigureSize) => void,
): Promise<Uint8Array> {
  const held = acquireImageUrl(projectId, image.id);
  let picture: HTMLImageElement;
  try {
    picture = await loadImageElement(await held.url);
  } finally {
    held.release();
  }
  const size = figureSize(picture.naturalWidth || image.width, picture.naturalHeight || image.height);
  if (size.scaled) onScaled?.(size);
  await document.fonts?.load(figureFont(size).font).catch(() => undefined);
  const canvas = makeCanvas(size.width, size.height);
  try {
    const ctx = canvas.getContext('2d');
    if (!ctx) throw interfaceError(FIGURE_FAILED);
    drawFigure(ctx, picture, size, image.shapes, labels);
    const blob = await canvasToBlob(canvas);
    return new Uint8Array(await blob.arrayBuffer());
  } catch (error) {
    throw interfaceError(FIGURE_FAILED, error);
  } finally {
    // Gives the pixels back at once rather than at the next collection: figures come one after another.
    canvas.width = canvas.height = 0;
  }
}
