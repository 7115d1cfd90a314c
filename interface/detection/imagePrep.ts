// Pictures as the model receives them: whole images and tiles at most 1536 px on their
// longer side, example crops of 96 to 160 px, JPEG-encoded with the project's display
// adjustments when they are meant for the AI. The geometry is pure; the drawing needs a
// canvas and the stored image files.

import { canvasToBlob, makeCanvas } from '../images/decode';
import { applyDisplayToPixels, isIdentityDisplay } from '../images/display/model';
import { getImageUrl, loadImageElement } from '../images/imageCache';
import type { Box, DisplaySettings, Project } from '../projects/types';
import { sentImageSize, type SentSize } from './answer';
import { interfaceError } from '../ground/errors';

export interface PreparedImage {
  mime: string;
  base64: string;
}

/** A rectangle in pixels of the natural image. */
export interface PixelRect {
  x: number;
  y: number;
  w: number;
  h: number;
}

export interface CropGeometry {
  source: PixelRect;
  width: number;
  height: number;
}

export const CROP_PAD = 0.25;
export const CROP_MAX = 160;
const CROP_MIN = 96;
const CROP_MAX_ENLARGE = 4;
export const IMAGE_QUALITY = 0.92;
export const CROP_QUALITY = 0.9;

/**
 * The size a region of w × h pixels is sent at: never enlarged, and never below one
 * pixel on either side, whatever its aspect ratio.
 */
export function preparedSize(w: number, h: number): SentSize {
  return sentImageSize(w, h);
}

export function cropGeometry(W: number, H: number, box: Pick<Box, 'x' | 'y' | 'w' | 'h'>, pad = CROP_PAD, max = CROP_MAX): CropGeometry {
  const bw = box.w * W;
  const bh = box.h * H;
  const left = Math.max(0, box.x * W - bw * pad);
  const top = Math.max(0, box.y * H - bh * pad);
  const right = Math.min(W, (box.x + box.w) * W + bw * pad);
  const bottom = Math.min(H, (box.y + box.h) * H + bh * pad);
  const sw = Math.max(1, right - left);
  const sh = Math.max(1, bottom - top);
  const longer = Math.max(sw, sh);
  let s0 = Math.min(1, max / longer);
  if (!(s0 > 0)) s0 = 1;
  const s = Math.max(s0, Math.min(CROP_MAX_ENLARGE, CROP_MIN / longer));
  return {
    source: { x: left, y: top, w: sw, h: sh },
    width: Math.max(1, Math.round(sw * s)),
    height: Math.max(1, Math.round(sh * s)),
  };
}

export function dataUrlParts(url: string): PreparedImage {
  const semicolon = url.indexOf(';');
  const comma = url.indexOf(',');
  return { mime: url.slice('data:'.length, semicolon < 0 ? comma : semicolon), base64: url.slice(comma + 1) };
}

export function displayForAI(project: Pick<Project, 'display'>): DisplaySettings | undefined {
  return project.display?.applyToAI ? project.display : undefined;
}

function blobToDataUrl(blob: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result));
    reader.onerror = () => reject(reader.error ?? interfaceError('No se pudo leer la imagen codificada'));
    reader.readAsDataURL(blob);
  });
}

/** A canvas of the given size holding a region of a picture, scaled with high-quality smoothing. */
export function regionCanvas(picture: CanvasImageSource, source: PixelRect, width: number, height: number) {
  const canvas = makeCanvas(width, height);
  const ctx = canvas.getContext('2d');
  if (!ctx) throw interfaceError('No se pudo preparar el lienzo de la imagen');
  ctx.imageSmoothingEnabled = true;
  ctx.imageSmoothingQuality = 'high';
  ctx.drawImage(picture, source.x, source.y, source.w, source.h, 0, 0, width, height);
  return { canvas, ctx };
}

/** Draws a region of a picture into a canvas of the given size, with the display transform. */
export function drawRegion(
  picture: CanvasImageSource,
  source: PixelRect,
  width: number,
  height: number,
  display?: DisplaySettings,
): HTMLCanvasElement {
  const { canvas, ctx } = regionCanvas(picture, source, width, height);
  if (display && !isIdentityDisplay(display)) {
    const pixels = ctx.getImageData(0, 0, width, height);
    applyDisplayToPixels(pixels.data, display);
    ctx.putImageData(pixels, 0, 0);
  }
  return canvas;
}

export async function encodeJpeg(canvas: HTMLCanvasElement, quality: number): Promise<PreparedImage> {
  return dataUrlParts(await blobToDataUrl(await canvasToBlob(canvas, 'image/jpeg', quality)));
}

export interface DecodedPicture {
  picture: CanvasImageSource;
  width: number;
  height: number;
}

export type PictureLoader = (projectId: string, imageId: string) => Promise<DecodedPicture>;

export const loadStoredPicture: PictureLoader = async (projectId, imageId) => {
  const image = await loadImageElement(await getImageUrl(projectId, imageId));
  return { picture: image, width: image.naturalWidth, height: image.naturalHeight };
};

/**
 * Keeps the decoded pictures of the images in work: a large photo cut into tiles is
 * decoded once, not once per tile. At most `keep` pictures stay, the oldest going first.
 */
export function pictureCache(load: PictureLoader = loadStoredPicture, keep = 4) {
  const entries = new Map<string, Promise<DecodedPicture>>();
  return {
    get(projectId: string, imageId: string): Promise<DecodedPicture> {
      const key = `${projectId}/${imageId}`;
      let entry = entries.get(key);
      if (entry) {
        entries.delete(key);
      } else {
        entry = load(projectId, imageId);
        // A failed load is not kept: the next call reads the file again.
        entry.catch(() => entries.get(key) === entry && entries.delete(key));
      }
      entries.set(key, entry);
      while (entries.size > keep) entries.delete(entries.keys().next().value as string);
      return entry;
    },
    forget(projectId: string, imageId: string): void {
      entries.delete(`${projectId}/${imageId}`);
    },
  };
}

export type PictureCache = ReturnType<typeof pictureCache>;

export async function imageForAI(cache: PictureCache, projectId: string, imageId: string, display?: DisplaySettings): Promise<PreparedImage> {
  const { picture, width, height } = await cache.get(projectId, imageId);
  const size = preparedSize(width, height);
  return encodeJpeg(drawRegion(picture, { x: 0, y: 0, w: width, h: height }, size.width, size.height, display), IMAGE_QUALITY);
}

export async function tileForAI(
  cache: PictureCache,
  projectId: string,
  imageId: string,
  tile: PixelRect,
  display?: DisplaySettings,
): Promise<PreparedImage> {
  const { picture } = await cache.get(projectId, imageId);
  const size = preparedSize(tile.w, tile.h);
  return encodeJpeg(drawRegion(picture, tile, size.width, size.height, display), IMAGE_QUALITY);
}

export async function exampleCrop(
  cache: PictureCache,
  projectId: string,
  imageId: string,
  box: Pick<Box, 'x' | 'y' | 'w' | 'h'>,
  display?: DisplaySettings,
): Promise<PreparedImage> {
  const { picture, width, height } = await cache.get(projectId, imageId);
  const geometry = cropGeometry(width, height, box);
  return encodeJpeg(drawRegion(picture, geometry.source, geometry.width, geometry.height, display), CROP_QUALITY);
}
