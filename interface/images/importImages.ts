// The image import: each source is decoded, stored as an 8-bit PNG under a new id and
// described by an image record. A source that fails is reported and skipped alone.

import { IS_DESKTOP, listen } from '../ground/channel';
import { errorText } from '../ground/errors';
import { makeId } from '../ground/ids';
import { isGoneAnswer } from '../projects/openState';
import { storageApi } from '../projects/storageApi';
import type { ImportedImage } from '../projects/types';
import { canvasToBlob, decodeImageFile, type DecodedPicture } from './decode';
import { decoderFor, formatOf } from './extensions';
import { seedImageUrl, seedThumbnail } from './imageCache';
import { importNatively, isNativeFallback, PIXELS_PROGRESS, type NativePicture, type PixelsProgress } from './nativeImport';
import type { ImageSource } from './sources';

export interface ImportResult {
  images: ImportedImage[];
  errors: string[];
  /** The storage answered that the project, or its projects folder, is gone: the files after it were not tried. */
  gone?: boolean;
}

/**
 * What is said of pictures whose files were written but that no record took (`where` is
 * the place they were for, in «»): why, and which ones, since they must be added again.
 */
export function notAddedText(where: string, reason: string, names: readonly string[]): string {
  return `No se pudieron agregar las imágenes a ${where}: ${reason}\nNo se agregaron: ${names.join(', ')}`;
}

/** The record fields the import knows; channels only for TIFF, names and size only when found. */
export function importedImageRecord(
  id: string,
  name: string,
  picture: Omit<DecodedPicture, 'canvas'> & { width: number; height: number },
): ImportedImage {
  return {
    id,
    name,
    width: picture.width,
    height: picture.height,
    format: formatOf(name),
    bitDepth: picture.bitDepth,
    ...(picture.channels !== undefined && { channels: picture.channels }),
    ...(picture.channelNames !== undefined && picture.channelNames.length > 0 && { channelNames: picture.channelNames }),
    ...(picture.pixelSizeUm !== undefined && { pixelSizeUm: picture.pixelSizeUm }),
  };
}

/**
 * The page's own import of one source: decode, encode as PNG, write, and seed the cache.
 * `leftByNative` is the native side's answer when it left the file to the page.
 */
async function importOnPage(root: string, projectId: string, source: ImageSource, id: string, leftByNative?: unknown): Promise<NativePicture> {
  const bytes = await source.read();
  // The page reads no TIFF: one the native side did not draw is refused in its words.
  if (leftByNative !== undefined && decoderFor(source.name, bytes) === 'tiff') throw leftByNative;
  const picture = await decodeImageFile(source.name, bytes);
  const png = await canvasToBlob(picture.canvas);
  await storageApi.writeImage(root, projectId, id, new Uint8Array(await png.arrayBuffer()));
  seedImageUrl(projectId, id, URL.createObjectURL(png), png.size);
  const { canvas, ...meta } = picture;
  return { ...meta, width: canvas.width, height: canvas.height };
}

async function importOne(root: string, projectId: string, source: ImageSource, id: string, job: string): Promise<NativePicture> {
  // The native side does it all in one call where there is one; what it leaves to the
  // page (formats the web view's own picture decoder draws) comes back.
  if (IS_DESKTOP) {
    try {
      const picture = await importNatively(root, projectId, source, id, job);
      if (picture.thumbnail) seedThumbnail(projectId, id, picture.thumbnail);
      return picture;
    } catch (error) {
      if (!isNativeFallback(error)) throw error;
      return importOnPage(root, projectId, source, id, error);
    }
  }
  return importOnPage(root, projectId, source, id);
}

// Two files in work at once: one is read while the other is decoded and written.
const IN_FLIGHT = 2;

/**
 * Imports the sources; `onProgress` gets the files done and, where the native side tells
 * how far the files in work have come, their shares added to the count (so `done` may
 * hold a fraction while a file is in work).
 */
export async function importImages(
  root: string,
  projectId: string,
  sources: ImageSource[],
  onProgress?: (done: number, total: number) => void,
): Promise<ImportResult> {
  const results: ({ image: ImportedImage } | { error: string })[] = new Array(sources.length);
  let next = 0;
  let done = 0;
  let gone = false;
  // Names this import's calls in the native side's progress events.
  const job = IS_DESKTOP ? `import_${crypto.randomUUID()}` : '';
  // Shares of the files in work; a file leaves when it is done, and a late event for it is ignored.
  const working = new Map<string, number>();
  const report = () => onProgress?.(done + [...working.values()].reduce((sum, share) => sum + share, 0), sources.length);
  const stopListening =
    IS_DESKTOP && onProgress
      ? listen(PIXELS_PROGRESS, (payload) => {
          const { job: of, image, share } = payload as PixelsProgress;
          if (of !== job || !working.has(image)) return;
          working.set(image, Math.max(working.get(image) ?? 0, Math.min(0.99, share)));
          report();
        })
      : undefined;
  const lane = async () => {
    while (next < sources.length && !gone) {
      const i = next++;
      const source = sources[i];
      const id = makeId('img_');
      working.set(id, 0);
      try {
        results[i] = { image: importedImageRecord(id, source.name, await importOne(root, projectId, source, id, job)) };
      } catch (error) {
        results[i] = { error: `${source.name}: ${errorText(error)}` };
        // Every other file would meet the same answer.
        if (isGoneAnswer(error)) gone = true;
      }
      working.delete(id);
      done += 1;
      report();
    }
  };
  // The page's own decoding runs one file at a time; it holds the thread anyway.
  try {
    await Promise.all(Array.from({ length: IS_DESKTOP ? IN_FLIGHT : 1 }, lane));
  } finally {
    stopListening?.();
  }
  const images: ImportedImage[] = [];
  const errors: string[] = [];
  for (const r of results) {
    if (r === undefined) continue;
    if ('image' in r) images.push(r.image);
    else errors.push(r.error);
  }
  return gone ? { images, errors, gone } : { images, errors };
}
