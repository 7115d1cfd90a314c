// Turning an image file into a canvas of 8-bit RGBA pixels, and a canvas into PNG bytes.

import { encodeHeader, invoke, IS_DESKTOP } from '../ground/channel';
import { decoderFor } from './extensions';
import { loadImageElement } from './imageCache';
import { checkPictureHeader, checkPictureSize } from './sizeLimit';
import { interfaceError } from '../ground/errors';

export const RAW_DESKTOP_ONLY = 'Los archivos RAW solo se pueden abrir en la app de escritorio';
export const TIFF_DESKTOP_ONLY = 'Los archivos TIFF solo se pueden abrir en la app de escritorio';
export const ENCODE_FAILED = 'No se pudo codificar la imagen';
const NO_CANVAS = 'No se pudo preparar el lienzo de la imagen';
export const UNREADABLE = 'No se pudo leer la imagen: el archivo está dañado o su formato no es compatible';

export interface DecodedPicture {
  canvas: HTMLCanvasElement;
  bitDepth: number;
  channels?: number;
  channelNames?: string[];
  pixelSizeUm?: number;
}

export function makeCanvas(width: number, height: number): HTMLCanvasElement {
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  return canvas;
}

function context(canvas: HTMLCanvasElement): CanvasRenderingContext2D {
  const ctx = canvas.getContext('2d');
  if (!ctx) throw interfaceError(NO_CANVAS);
  return ctx;
}

export function canvasToBlob(canvas: HTMLCanvasElement, type = 'image/png', quality?: number): Promise<Blob> {
  return new Promise((resolve, reject) => {
    try {
      canvas.toBlob((blob) => (blob ? resolve(blob) : reject(interfaceError(ENCODE_FAILED))), type, quality);
    } catch {
      reject(interfaceError(ENCODE_FAILED));
    }
  });
}

/** Develops a camera-RAW file natively into PNG bytes; only the desktop shell can. */
export async function decodeRaw(name: string, bytes: Uint8Array): Promise<Blob> {
  if (!IS_DESKTOP) throw interfaceError(RAW_DESKTOP_ONLY);
  const png = await invoke<ArrayBuffer>('decode_raw', bytes, { headers: { 'x-name': encodeHeader(name) } });
  return new Blob([png], { type: 'image/png' });
}

async function decodeWithWebView(blob: Blob): Promise<DecodedPicture> {
  const url = URL.createObjectURL(blob);
  try {
    // The web view says only that it could not; its words are not the user's.
    const image = await loadImageElement(url).catch(() => {
      throw interfaceError(UNREADABLE);
    });
    checkPictureSize(image.naturalWidth, image.naturalHeight);
    const canvas = makeCanvas(image.naturalWidth, image.naturalHeight);
    context(canvas).drawImage(image, 0, 0);
    return { canvas, bitDepth: 8 };
  } finally {
    URL.revokeObjectURL(url);
  }
}

export async function decodeImageFile(name: string, bytes: Uint8Array): Promise<DecodedPicture> {
  // A PNG or JPEG too large for the canvas is refused from its header, before the web view decodes it.
  checkPictureHeader(bytes);
  switch (decoderFor(name, bytes)) {
    case 'tiff':
      // Only the native side reads TIFF (libtiff): the page has no TIFF reader of its own.
      throw interfaceError(TIFF_DESKTOP_ONLY);
    case 'raw':
      return decodeWithWebView(await decodeRaw(name, bytes));
    case 'web':
      return decodeWithWebView(new Blob([bytes as Uint8Array<ArrayBuffer>]));
  }
}
