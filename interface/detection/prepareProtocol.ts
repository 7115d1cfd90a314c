// Messages between the page and the picture-encoding workers.

import type { DisplaySettings } from '../projects/types';
import type { PixelRect } from './imagePrep';

export type PrepareJob =
  | {
      kind: 'picture';
      id: number;
      imageId: string;
      /** The stored image file, sent with the first job of an image on a worker. */
      bytes?: Blob;
      /** The region of the image to send; the whole image when absent. */
      source?: PixelRect;
      quality: number;
      display?: DisplaySettings;
    }
  | { kind: 'forget'; id: number; imageId: string };

export type PrepareReply =
  | { id: number; ok: true; dataUrl: string }
  /** `unsupported`: this worker cannot draw off screen at all; the page must do it. */
  | { id: number; ok: false; error: string; unsupported?: boolean };
