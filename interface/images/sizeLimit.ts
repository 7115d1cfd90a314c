// The largest picture file the import takes, and how a refusal reads. The native
// import refuses the same size with the same words (src/media/pixel_commands.cpp):
// decoding holds about four times the file's size and the native pixel budget is
// 1 GiB, and 256 MiB of 8-bit samples is already the largest canvas the web view draws.

import { interfaceError } from '../ground/errors';

export const IMAGE_MAX_BYTES = 256 * 1024 * 1024;

const UNITS = ['KB', 'MB', 'GB', 'TB'];

/** "999 bytes", "30 MB", "2,1 GB": binary units, one decimal rounded up, as the native side writes them. */
export function sizeText(bytes: number): string {
  if (bytes < 1024) return `${bytes} bytes`;
  let unit = 0;
  let scale = 1024;
  while (unit < UNITS.length - 1 && bytes >= scale * 1024) {
    scale *= 1024;
    unit += 1;
  }
  const tenths = Math.ceil((bytes * 10) / scale);
  const whole = Math.floor(tenths / 10);
  return `${tenths % 10 === 0 ? whole : `${whole},${tenths % 10}`} ${UNITS[unit]}`;
}

/** The refusal of a picture of `bytes`. */
export function imageTooLargeText(bytes: number): string {
  return `El archivo pesa ${sizeText(bytes)}; se admiten hasta ${sizeText(IMAGE_MAX_BYTES)}`;
}

// The largest picture: what the web view's canvas draws (16384 × 16384 pixels, 32767 on a
// side), which as RGBA is the native pixel budget, 1 GiB; the samples read at once stay
// within it too. The native decoders refuse the same pictures with the same words
// (check_picture_size in src/media/picture_codecs.cpp).
export const PICTURE_MAX_PIXELS = 16384 * 16384;
export const PICTURE_MAX_SIDE = 32767;
export const PICTURE_MAX_SAMPLE_BYTES = 1024 * 1024 * 1024;

/** Why a picture of `width` × `height`, whose samples take `sampleBytes` a pixel, is refused; undefined when it is not. */
export function pictureSizeRefusal(width: number, height: number, sampleBytes = 4): string | undefined {
  const size = `La imagen mide ${width} × ${height} píxeles`;
  if (width * height > PICTURE_MAX_PIXELS) return `${size}; se admiten hasta 16384 × 16384 (268 millones de píxeles)`;
  if (width > PICTURE_MAX_SIDE || height > PICTURE_MAX_SIDE) return `${size}; se admiten hasta ${PICTURE_MAX_SIDE} píxeles por lado`;
  const bytes = width * height * sampleBytes;
  if (bytes > PICTURE_MAX_SAMPLE_BYTES) {
    return `La imagen necesita ${sizeText(Math.floor(bytes))} de memoria para leerse; se admiten hasta ${sizeText(PICTURE_MAX_SAMPLE_BYTES)}`;
  }
  return undefined;
}

/** Throws the refusal of a picture beyond the bounds. */
export function checkPictureSize(width: number, height: number, sampleBytes = 4): void {
  const refusal = pictureSizeRefusal(width, height, sampleBytes);
  if (refusal !== undefined) throw interfaceError(refusal);
}

/** A picture's sizes as its header declares them, and the bytes a pixel takes while the decoder reads it. */
export interface DeclaredPicture {
  width: number;
  height: number;
  sampleBytes: number;
}

interface Component {
  h: number;
  v: number;
}

/**
 * What decoding a JPEG holds per pixel: the RGBA picture and, for a picture that comes in
 * more than one scan (progressive, or its first scan without every component), every
 * coefficient until the last scan: two bytes each, per component in blocks of 8 × 8
 * rounded up to whole MCUs, as libjpeg allocates them (and the native decoder counts).
 */
function jpegBytesPerPixel(width: number, height: number, components: Component[], buffered: boolean): number {
  if (!buffered || width * height === 0 || components.length === 0) return 4;
  const maxH = components.reduce((most, c) => Math.max(most, c.h), 1);
  const maxV = components.reduce((most, c) => Math.max(most, c.v), 1);
  const roundUp = (n: number, step: number) => Math.ceil(n / step) * step;
  let coefficients = 0;
  for (const { h, v } of components) {
    const across = Math.ceil((width * h) / (maxH * 8));
    const down = Math.ceil((height * v) / (maxV * 8));
    coefficients += roundUp(across, h) * roundUp(down, v) * 128;
  }
  return 4 + coefficients / (width * height);
}

/** The sizes a PNG's or JPEG's header declares; undefined for other bytes or a header too broken to say. */
export function declaredPictureSize(bytes: Uint8Array): DeclaredPicture | undefined {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const png = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13, 0x49, 0x48, 0x44, 0x52];
  if (bytes.length >= 24 && png.every((b, i) => bytes[i] === b)) return { width: view.getUint32(16), height: view.getUint32(20), sampleBytes: 4 };
  if (bytes.length < 4 || bytes[0] !== 0xff || bytes[1] !== 0xd8) return undefined;
  // JPEG: markers up to the first frame header (SOF0..SOF15 but DHT, JPG and DAC), then to
  // the first scan, whose number of components tells whether the picture comes in one.
  let frame: { width: number; height: number; components: Component[]; progressive: boolean } | undefined;
  const found = (scanComponents?: number): DeclaredPicture | undefined => {
    if (!frame) return undefined;
    const { width, height, components, progressive } = frame;
    const buffered = progressive || (scanComponents !== undefined && scanComponents < components.length);
    return { width, height, sampleBytes: jpegBytesPerPixel(width, height, components, buffered) };
  };
  let at = 2;
  while (at + 4 < bytes.length) {
    if (bytes[at] !== 0xff) return found();
    const marker = bytes[at + 1];
    if (marker === 0xff) {
      at += 1;
      continue;
    }
    // Markers without a length.
    if (marker === 0x01 || (marker >= 0xd0 && marker <= 0xd9)) {
      at += 2;
      continue;
    }
    const length = view.getUint16(at + 2);
    if (!frame && marker >= 0xc0 && marker <= 0xcf && marker !== 0xc4 && marker !== 0xc8 && marker !== 0xcc) {
      if (at + 9 >= bytes.length) return undefined;
      const count = bytes[at + 9];
      const components: Component[] = [];
      for (let c = 0; c < count && at + 11 + c * 3 < bytes.length; c++) {
        const factors = bytes[at + 11 + c * 3];
        components.push({ h: Math.max(1, factors >> 4), v: Math.max(1, factors & 15) });
      }
      frame = {
        width: view.getUint16(at + 7),
        height: view.getUint16(at + 5),
        components,
        progressive: marker === 0xc2 || marker === 0xc6 || marker === 0xca || marker === 0xce,
      };
    } else if (marker === 0xda) {
      return found(bytes[at + 4]);
    }
    at += 2 + length;
  }
  return found();
}

/** Throws the refusal of a PNG or JPEG whose header declares a picture beyond the bounds; other bytes pass. */
export function checkPictureHeader(bytes: Uint8Array): void {
  const declared = declaredPictureSize(bytes);
  if (declared) checkPictureSize(declared.width, declared.height, declared.sampleBytes);
}
