import type { Shape } from '../../projects/types';
import type { PlainBox } from './geometry';

/** A shape as the canvas paints it. */
export interface CanvasShape extends PlainBox {
  id: string;
  shape: Shape;
  /** Any CSS colour. */
  color: string;
  tag?: string;
  noteDot?: boolean;
  dashed?: boolean;
  faded?: boolean;
}
