// A measuring line on the picture, in fractions, and its length in picture pixels.

import { clampFrac, frac, type FracPoint, type Size } from './geometry';

export interface MeasureLine {
  a: FracPoint;
  b: FracPoint;
}

/** The line from the press to the pointer; with Shift it stays horizontal or vertical, whichever is longer in pixels. */
export function lineTo(start: FracPoint, pointer: FracPoint, img: Size, straight: boolean): MeasureLine {
  const end = clampFrac(pointer);
  if (!straight) return { a: start, b: end };
  const dx = Math.abs(end.x - start.x) * img.width;
  const dy = Math.abs(end.y - start.y) * img.height;
  return { a: start, b: dx >= dy ? frac(end.x, start.y) : frac(start.x, end.y) };
}

export function lineLengthPx(line: MeasureLine, img: Size): number {
  return Math.hypot((line.b.x - line.a.x) * img.width, (line.b.y - line.a.y) * img.height);
}
