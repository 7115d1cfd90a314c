// The import done by the native side in one call: it reads the file (by its path, or
// the bytes sent), decodes and stretches it, writes the PNG into the project and
// answers what it learned with a small PNG thumbnail. It reads every TIFF itself; files
// it leaves to the web view's own picture decoder fail with the code FALLBACK. With a job
// id it tells how far each picture has come as PIXELS_PROGRESS events.

import { encodeHeader, invoke } from '../ground/channel';
import { toCodedError } from '../ground/errors';
import type { DecodedPicture } from './decode';
import type { ImageSource } from './sources';

export const NATIVE_FALLBACK = 'FALLBACK';
export const PIXELS_PROGRESS = 'pixels-progress';

/** A PIXELS_PROGRESS event: the share (0..1) of one picture's work done. */
export interface PixelsProgress {
  job: string;
  image: string;
  share: number;
}

export type NativePicture = Omit<DecodedPicture, 'canvas'> & { width: number; height: number; thumbnail?: Blob };

interface NativeAnswer {
  width: number;
  height: number;
  bitDepth: number;
  channels?: number;
  channelNames?: string[];
  pixelSizeUm?: number;
  /** Base64 PNG. */
  thumbnail?: string;
}

/** True when the native side left this file to the page. */
export function isNativeFallback(error: unknown): boolean {
  return toCodedError(error).code === NATIVE_FALLBACK;
}

/** Imports one source natively under `id`; rejects with the native failure (see isNativeFallback). */
export async function importNatively(root: string, projectId: string, source: ImageSource, id: string, job?: string): Promise<NativePicture> {
  const answer =
    source.path !== undefined
      ? await invoke<NativeAnswer>('import_image', { root, project: projectId, image: id, path: source.path, ...(job && { job }) })
      : await invoke<NativeAnswer>('import_image', await source.read(), {
          headers: {
            'x-root': encodeHeader(root),
            'x-project': encodeHeader(projectId),
            'x-image': id,
            'x-name': encodeHeader(source.name),
            ...(job && { 'x-job': encodeHeader(job) }),
          },
        });
  return {
    width: answer.width,
    height: answer.height,
    bitDepth: answer.bitDepth,
    ...(answer.channels !== undefined && { channels: answer.channels }),
    ...(answer.channelNames !== undefined && { channelNames: answer.channelNames }),
    ...(answer.pixelSizeUm !== undefined && { pixelSizeUm: answer.pixelSizeUm }),
    ...(answer.thumbnail !== undefined && {
      thumbnail: new Blob([Uint8Array.from(atob(answer.thumbnail), (c) => c.charCodeAt(0))], { type: 'image/png' }),
    }),
  };
}
