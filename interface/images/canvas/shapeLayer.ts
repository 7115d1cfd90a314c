// When the painted shapes must be painted again. The layer is painted for one view onto
// a canvas larger than the container; while the user pans, the finished bitmap is only
// moved, and while they zoom it is scaled, and painted crisp again once the gesture
// rests. Painting thousands of outlines on every frame would cost more than everything
// else in the frame together.

import type { Size, View } from './geometry';

/** Extra room painted around the container, in screen pixels, so a pan shows painted shapes. */
export const LAYER_MARGIN = 384;
/** A scaled bitmap is painted again once it is this far from its painted scale… */
export const MAX_STRETCH = 2;
/** …or once the view has rested this long. */
export const SETTLE_MS = 120;

export interface PaintedView extends View {
  width: number;
  height: number;
}

/** The transform that puts the bitmap painted for `painted` where the current view wants it. */
export function layerTransform(painted: PaintedView, view: View, margin = LAYER_MARGIN): { x: number; y: number; k: number } {
  const k = view.s / painted.s;
  return { x: view.tx - (margin + painted.tx) * k, y: view.ty - (margin + painted.ty) * k, k };
}

export type Repaint = 'now' | 'when-settled' | 'no';

export function repaintNeed(painted: PaintedView | null, view: View, size: Size, contentChanged: boolean, margin = LAYER_MARGIN): Repaint {
  if (!painted || contentChanged || painted.width !== size.width || painted.height !== size.height) return 'now';
  const { x, y, k } = layerTransform(painted, view, margin);
  if (k > MAX_STRETCH || k < 1 / MAX_STRETCH) return 'now';
  const right = x + (size.width + 2 * margin) * k;
  const bottom = y + (size.height + 2 * margin) * k;
  if (x > 0 || y > 0 || right < size.width || bottom < size.height) return 'now';
  return k === 1 ? 'no' : 'when-settled';
}
