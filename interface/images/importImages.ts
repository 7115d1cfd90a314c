// The image import: each source is decoded, stored as an 8-bit PNG under a new id and
// described by an image record. A source that fails is reported and skipped alone.

import { makeId } from '../ground/ids';
import { storageApi } from '../projects/storageApi';
import type { ImportedImage } from '../projects/types';
import { canvasToBlob, decodeImageFile, type DecodedPicture } from './decode';
import { formatOf } from './extensions';
import { seedImageUrl } from './imageCache';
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

export async function importImages(
  root: string,
  projectId: string,
  sources: ImageSource[],
  onProgress?: (done: number, total: number) => void,
): Promise<ImportResult> {
  const images: ImportedImage[] = [];
  const errors: string[] = [];
  for (let i = 0; i < sources.length; i++) {
    const source = sources[i];
    try {
      const picture = await decodeImageFile(source.name, await source.read());
      const png = await canvasToBlob(picture.canvas);
      const id = makeId('img_');
      await storageApi.writeImage(root, projectId, id, new Uint8Array(await png.arrayBuffer()));
      seedImageUrl(projectId, id, URL.createObjectURL(png), png.size);
      const { canvas, ...meta } = picture;
      images.push(importedImageRecord(id, source.name, { ...meta, width: canvas.width, height: canvas.height }));
    } catch (error) {
      errors.push(`${source.name}: ${messageOf(error)}`);
    }
    onProgress?.(i + 1, sources.length);
  }
  return { images, errors };
}

if (import.meta.env.VITE_TEST_HOOKS === '1') {
  // The import benchmark times each step of the import on its own, in the page.
  (globalThis as Record<string, unknown>).__viretaImport = { decodeImageFile, canvasToBlob };
}
