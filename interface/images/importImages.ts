// The image import: each source is decoded, stored as an 8-bit PNG under a new id and
// described by an image record. A source that fails is reported and skipped alone.

import { IS_DESKTOP } from '../ground/channel';
import { makeId } from '../ground/ids';
import { storageApi } from '../projects/storageApi';
import type { ImportedImage } from '../projects/types';
import { canvasToBlob, decodeImageFile, type DecodedPicture } from './decode';
import { formatOf } from './extensions';
import { seedImageUrl } from './imageCache';
import { importNatively, isNativeFallback, type NativePicture } from './nativeImport';
import type { ImageSource } from './sources';

export interface ImportResult {
  images: ImportedImage[];
  errors: string[];
}

/** The record fields the import knows; channels only for TIFF, names and size only when found. */
export function importedImageRecord(id: string, name: string, picture: Omit<DecodedPicture, 'canvas'> & { width: number; height: number }): ImportedImage {
  return {
    id,
    name,
    width: picture.width,
    height: picture.height,
    format: formatOf(name),
    bitDepth: picture.bitDepth,
    ...(picture.channels !== undefined && { channels: picture.channels }),
    ...(picture.channelNames !== undefined && picture.channelNames.length > 0 && { channelNames: picture.channelNames }),
    ...(picture.pixelSizeUm !== undefined && { pixelSizeUm: picture.pixelSizeUm, pixelSizeFromFile: true }),
  };
}

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

/** The page's own import of one source: decode, encode as PNG, write, and seed the cache. */
async function importOnPage(root: string, projectId: string, source: ImageSource, id: string): Promise<NativePicture> {
  const picture = await decodeImageFile(source.name, await source.read());
  const png = await canvasToBlob(picture.canvas);
  await storageApi.writeImage(root, projectId, id, new Uint8Array(await png.arrayBuffer()));
  seedImageUrl(projectId, id, URL.createObjectURL(png), png.size);
  const { canvas, ...meta } = picture;
  return { ...meta, width: canvas.width, height: canvas.height };
}

async function importOne(root: string, projectId: string, source: ImageSource, id: string): Promise<NativePicture> {
  // The native side does it all in one call where there is one; what it leaves to the
  // page (formats the web view draws, TIFF layouts the page draws its own way) comes back.
  if (IS_DESKTOP) {
    try {
      return await importNatively(root, projectId, source, id);
    } catch (error) {
      if (!isNativeFallback(error)) throw error;
    }
  }
  return importOnPage(root, projectId, source, id);
}

// Two files in work at once: one is read while the other is decoded and written.
const IN_FLIGHT = 2;

export async function importImages(
  root: string,
  projectId: string,
  sources: ImageSource[],
  onProgress?: (done: number, total: number) => void,
): Promise<ImportResult> {
  const results: ({ image: ImportedImage } | { error: string })[] = new Array(sources.length);
  let next = 0;
  let done = 0;
  const lane = async () => {
    while (next < sources.length) {
      const i = next++;
      const source = sources[i];
      try {
        const id = makeId('img_');
        results[i] = { image: importedImageRecord(id, source.name, await importOne(root, projectId, source, id)) };
      } catch (error) {
        results[i] = { error: `${source.name}: ${messageOf(error)}` };
      }
      done += 1;
      onProgress?.(done, sources.length);
    }
  };
  // The page's own decoding runs one file at a time; it holds the thread anyway.
  await Promise.all(Array.from({ length: IS_DESKTOP ? IN_FLIGHT : 1 }, lane));
  const images: ImportedImage[] = [];
  const errors: string[] = [];
  for (const r of results) {
    if ('image' in r) images.push(r.image);
    else errors.push(r.error);
  }
  return { images, errors };
}

if (import.meta.env.VITE_TEST_HOOKS === '1') {
  // The import benchmark times each step of the import on its own, in the page.
  (globalThis as Record<string, unknown>).__viretaImport = { decodeImageFile, canvasToBlob };
}
