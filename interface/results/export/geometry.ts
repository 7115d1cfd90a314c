// Shapes in the pixels of their image, and label colours as numbers: what the annotation
// formats and the figures draw from.

import type { Box } from '../../projects/types';
import { round2 } from './cells';

export interface PixelSize {
  width: number;
  height: number;
}

export interface IntBox {
  x: number;
  y: number;
  w: number;
  h: number;
}

/**
 * Whole pixels, kept inside the image; a shape of no width or height still gets one pixel.
 * The edges are rounded, not the position and the size apart: rounding those separately
 * leaves the far edge up to a pixel off the shape's true edge.
 */
export function pixelBox(shape: Pick<Box, 'x' | 'y' | 'w' | 'h'>, image: PixelSize): IntBox {
  const left = Math.max(0, Math.round(shape.x * image.width));
  const top = Math.max(0, Math.round(shape.y * image.height));
  const right = Math.min(image.width, Math.round((shape.x + shape.w) * image.width));
  const bottom = Math.min(image.height, Math.round((shape.y + shape.h) * image.height));
  return { x: left, y: top, w: Math.max(1, right - left), h: Math.max(1, bottom - top) };
}

export type Point = [number, number];

export const ELLIPSE_POINTS = 32;

/**
 * The outline as a closed ring in pixels, 2 decimals. With y pointing down the ring runs
 * clockwise on screen, which is counter-clockwise for tools that count y upwards (RFC 7946).
 */
export function shapePolygon(shape: Box, image: PixelSize): Point[] {
  const r = (v: number) => round2(v) ?? 0;
  const x1 = shape.x * image.width;
  const y1 = shape.y * image.height;
  const x2 = (shape.x + shape.w) * image.width;
  const y2 = (shape.y + shape.h) * image.height;
  if (shape.shape === 'rect') {
    return [
      [r(x1), r(y1)],
      [r(x2), r(y1)],
      [r(x2), r(y2)],
      [r(x1), r(y2)],
      [r(x1), r(y1)],
    ];
  }
  const cx = (x1 + x2) / 2;
  const cy = (y1 + y2) / 2;
  const rx = (shape.w / 2) * image.width;
  const ry = (shape.h / 2) * image.height;
  const ring: Point[] = [];
  for (let k = 0; k < ELLIPSE_POINTS; k++) {
    const a = (2 * Math.PI * k) / ELLIPSE_POINTS;
    ring.push([r(cx + rx * Math.cos(a)), r(cy + ry * Math.sin(a))]);
  }
  ring.push(ring[0]);
  return ring;
}

export type Rgb = [number, number, number];

/** "#rgb" doubles each digit; otherwise the first six hex digits. A digit that is not hex reads 0. */
export function hexToRgb(color: string): Rgb {
  let hex = color.trim().replace(/^#/, '');
  if (hex.length === 3) hex = [...hex].map((d) => d + d).join('');
  const part = (i: number) => {
    const v = parseInt(hex.slice(i, i + 2), 16);
    return Number.isFinite(v) ? v : 0;
  };
  return [part(0), part(2), part(4)];
}
