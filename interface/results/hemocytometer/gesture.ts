// Moving and resizing the grid's box with the pointer, as plain functions of the gesture.

import type { GridBox } from './grid';

/** A press that travels less than this, in screen pixels, is a click. */
export const CLICK_SLOP_PX = 3;
/** The smallest side the box can be resized to, in screen pixels. */
export const MIN_SIDE_PX = 30;

export type Corner = 'nw' | 'ne' | 'sw' | 'se';

/** The box moved by a displacement in fractions, its centre kept inside the image. */
export function moveBox(start: GridBox, dx: number, dy: number): GridBox {
  const x = Math.min(1 - start.w / 2, Math.max(-start.w / 2, start.x + dx));
  const y = Math.min(1 - start.h / 2, Math.max(-start.h / 2, start.y + dy));
  return { ...start, x, y };
}

/**
 * The box resized by dragging `corner` to `pointer` (image pixels), the opposite corner
 * fixed. Square in pixels (the larger of the two distances) unless `free`; each side at
 * least `minPx` image pixels. The dragged corner never crosses the fixed one.
 */
export function resizeBox(
  start: GridBox,
  corner: Corner,
  pointer: { x: number; y: number },
  img: { width: number; height: number },
  minPx: number,
  free: boolean,
): GridBox {
  const sx = corner === 'ne' || corner === 'se' ? 1 : -1;
  const sy = corner === 'sw' || corner === 'se' ? 1 : -1;
  const left = start.x * img.width;
  const top = start.y * img.height;
  const right = left + start.w * img.width;
  const bottom = top + start.h * img.height;
  const fx = sx > 0 ? left : right;
  const fy = sy > 0 ? top : bottom;
  let w = Math.max(minPx, sx * (pointer.x - fx));
  let h = Math.max(minPx, sy * (pointer.y - fy));
  if (!free) w = h = Math.max(w, h);
  const x = sx > 0 ? fx : fx - w;
  const y = sy > 0 ? fy : fy - h;
  return { x: x / img.width, y: y / img.height, w: w / img.width, h: h / img.height };
}
