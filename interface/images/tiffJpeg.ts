// The frame a TIFF's JPEG strip or tile declares, read from its markers before utif2's
// decoder sees it. The decoder takes the frame's size as it stands and makes room for
// all of it: a few megabytes whose frame says 32768 × 32768 take gigabytes and minutes,
// whatever the page's tags say. A frame larger than its strip or tile is refused here,
// and so are streams the decoder would read only by guessing.

import { interfaceError } from '../ground/errors';

export const JPEG_DAMAGED = 'El archivo TIFF está dañado: sus datos JPEG no se pueden leer';

/** The refusal of a JPEG frame larger than the strip or tile that holds it. */
export function jpegTooLargeText(width: number, height: number, roomWidth: number, roomHeight: number): string {
  return `El archivo TIFF está dañado: sus datos JPEG declaran ${width} × ${height} píxeles donde caben ${roomWidth} × ${roomHeight}`;
}

// More scans than any encoder writes: each is a pass over the whole frame.
export const MAX_JPEG_SCANS = 64;

const SOI = 0xd8;
const EOI = 0xd9;
const SOS = 0xda;

/** Start-of-frame markers: every one from 0xC0 to 0xCF but the Huffman tables, JPG and arithmetic conditioning. */
function isFrame(marker: number): boolean {
  return marker >= 0xc0 && marker <= 0xcf && marker !== 0xc4 && marker !== 0xc8 && marker !== 0xcc;
}

/** Markers that stand alone, without a length: TEM and the restarts. */
function standsAlone(marker: number): boolean {
  return marker === 0x01 || (marker >= 0xd0 && marker <= 0xd7);
}

interface Frame {
  width: number;
  height: number;
  components: number;
  /** Where the frame's segment ends. */
  end: number;
}

/** The first frame of a JPEG stream, its segments followed from the start of image; null when they do not lead to one. */
function firstFrame(bytes: Uint8Array): Frame | null {
  if (bytes.length < 4 || bytes[0] !== 0xff || bytes[1] !== SOI) return null;
  let p = 2;
  while (p < bytes.length) {
    if (bytes[p] !== 0xff) return null;
    // Any number of 0xFF may fill before a marker.
    while (bytes[p] === 0xff) p += 1;
    const marker = bytes[p++];
    if (marker === undefined || marker === 0 || marker === SOI || marker === EOI || marker === SOS) return null;
    if (standsAlone(marker)) continue;
    if (p + 2 > bytes.length) return null;
    const length = (bytes[p] << 8) | bytes[p + 1];
    if (length < 2 || p + length > bytes.length) return null;
    if (isFrame(marker)) {
      if (length < 8) return null;
      return { height: (bytes[p + 3] << 8) | bytes[p + 4], width: (bytes[p + 5] << 8) | bytes[p + 6], components: bytes[p + 7], end: p + length };
    }
    p += length;
  }
  return null;
}

/** Start-of-scan markers from `from` on. In coded data 0xFF is followed only by 0 or a marker, so each pair is one. */
function scans(bytes: Uint8Array, from: number): number {
  let n = 0;
  for (let p = bytes.indexOf(0xff, from); p >= 0 && p + 1 < bytes.length; p = bytes.indexOf(0xff, p + 1)) if (bytes[p + 1] === SOS) n += 1;
  return n;
}

/**
 * Refuses, before it is decoded, a JPEG stream whose frame is larger than `roomWidth` ×
 * `roomHeight`, leaves its height to a later marker, has no frame before its data, more
 * than four components, or more scans than the bound.
 */
export function checkJpegFrame(bytes: Uint8Array, roomWidth: number, roomHeight: number): void {
  const frame = firstFrame(bytes);
  if (frame === null || frame.width === 0 || frame.height === 0 || frame.components < 1 || frame.components > 4) {
    throw interfaceError(JPEG_DAMAGED);
  }
  if (frame.width > roomWidth || frame.height > roomHeight) {
    throw interfaceError(jpegTooLargeText(frame.width, frame.height, roomWidth, roomHeight));
  }
  if (scans(bytes, frame.end) > MAX_JPEG_SCANS) throw interfaceError(JPEG_DAMAGED);
}
