// Where the label popover opens beside a freshly drawn shape.

import { clamp, type ScreenRect, type Size } from './geometry';

export const LABEL_POPOVER_SIZE: Size = { width: 244, height: 140 };

const GAP = 10;
const EDGE = 8;

/** Left of the shape when there is room, else right of it, always inside the container. */
export function placeBesideShape(shape: ScreenRect, container: Size, popover: Size = LABEL_POPOVER_SIZE): { left: number; top: number } {
  let left = shape.left - GAP - popover.width;
  if (left < EDGE) left = shape.left + shape.width + GAP;
  if (left + popover.width > container.width - EDGE) left = Math.max(EDGE, container.width - popover.width - EDGE);
  const top = clamp(shape.top - 4, EDGE, Math.max(EDGE, container.height - popover.height - EDGE));
  return { left, top };
}
