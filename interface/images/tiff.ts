// Reading a TIFF file into one 8-bit RGBA picture. Microscope files keep channels as
// separate pages (ImageJ, OME) or as samples of one page, interleaved or plane after
// plane, often with 12 to 64 bits per sample, signed or floating point; those are
// stretched between their 0.1 % and 99.9 % values so faint signal shows. CMYK that
// utif2 would draw wrong is drawn here as it draws 8-bit CMYK (tiffCmyk.ts). Anything
// else is left to utif2's own RGBA conversion of the first page.

import * as UTIF from 'utif2';
import { checkPictureSize } from './sizeLimit';
import { checkPageData, checkTiffDirectories, DAMAGED_DATA, NO_PICTURES } from './tiffDirectories';
import { composeRgba, percentileRange, tiffPlanes, toEightBit, type Plane } from './tiffPixels';
import { CMYK, CMYK_SAMPLES, cmykBytePlanes, cmykRefusal, cmykToRgba } from './tiffCmyk';
import { installBoundedDecoders } from './tiffStrips';
import { pixelSizeFromTiff, tagNumber, tagText, tiffChannelNames, type TiffPage } from './tiffTags';
import { CodedError, interfaceError } from '../ground/errors';

installBoundedDecoders();

export interface TiffPicture {
  width: number;
  height: number;
  rgba: Uint8ClampedArray;
  bitDepth: number;
  channels: number;
  channelNames?: string[];
  pixelSizeUm?: number;
}

/** What the TIFF worker answers. */
export type TiffReply = { ok: true; picture: TiffPicture } | { ok: false; error: string };

const MAX_CHANNELS = 3;

/** The refusal of a page neither the stretch nor utif2's conversion draws. */
export function undrawableText(bitDepth: number): string {
  return `No se puede dibujar esta imagen TIFF: muestras de ${bitDepth} bits en un modo de color no admitido`;
}

function toArrayBuffer(bytes: Uint8Array | ArrayBuffer): ArrayBuffer {
  if (bytes instanceof ArrayBuffer) return bytes;
  return bytes.slice().buffer as ArrayBuffer;
}

/** The pages that hold the channels of the first plane, at most three. */
function channelPages(pages: TiffPage[]): TiffPage[] {
  const first = pages[0];
  const [width, height] = [tagNumber(first, 256), tagNumber(first, 257)];
  let kept = pages.filter((page) => tagNumber(page, 256) === width && tagNumber(page, 257) === height && ((tagNumber(page, 254) ?? 0) & 1) === 0);
  if (kept.length === 0) kept = [first];
  const description = tagText(first, 270);
  if (description.startsWith('ImageJ=')) {
    const channels = Number(/channels=(\d+)/.exec(description)?.[1] ?? 1);
    kept = kept.slice(0, Math.max(1, channels));
  }
  return kept.slice(0, MAX_CHANNELS);
}

// utif2 takes every page as a third argument (older JPEG tables live there), and options
// to its reading of directories; its types omit both.
const decodeImage = UTIF.decodeImage as unknown as (buffer: ArrayBuffer, page: TiffPage, pages: TiffPage[]) => void;
const decodeDirectories = UTIF.decode as unknown as (buffer: ArrayBuffer, options: { parseMN: boolean; debug: boolean }) => TiffPage[];

/** utif2's decoding of a page's samples, once its strips or tiles are known to be within reason. */
function decodePage(buffer: ArrayBuffer, page: TiffPage, all: TiffPage[]): void {
  checkPageData(page, buffer.byteLength);
  try {
    decodeImage(buffer, page, all);
  } catch (err) {
    // utif2 fails on damaged data in its developers' words ("Invalid array length").
    throw err instanceof CodedError ? err : interfaceError(DAMAGED_DATA, err);
  }
}

/**
 * The first `count` sample planes of a page whose samples are stored plane after plane,
 * each as `read` takes it. utif2 lays such strips out as if they held whole pixels, so
 * each plane is decoded as a page of its own: its share of the strips or tiles, one
 * sample per pixel.
 */
function separatePlanes<T>(buffer: ArrayBuffer, page: TiffPage, all: TiffPage[], count: number, read: (plane: TiffPage) => T | null): T[] | null {
  const spp = tagNumber(page, 277) ?? 1;
  const [offsetsTag, countsTag] = page.t322 !== undefined ? ['t324', 't325'] : ['t273', 't279'];
  const offsets = page[offsetsTag];
  const counts = page[countsTag];
  if (!Array.isArray(offsets) || offsets.length % spp !== 0) return null;
  if (counts !== undefined && (!Array.isArray(counts) || counts.length !== offsets.length)) return null;
  const share = offsets.length / spp;
  const planes: T[] = [];
  for (let c = 0; c < Math.min(count, spp); c++) {
    const plane: TiffPage = {
      ...page,
      data: undefined,
      t277: [1],
      t284: [1],
      t258: [tagNumber(page, 258) ?? 1],
      [offsetsTag]: offsets.slice(c * share, (c + 1) * share),
      ...(Array.isArray(counts) && { [countsTag]: counts.slice(c * share, (c + 1) * share) }),
      ...(page.t339 !== undefined && { t339: [tagNumber(page, 339)] }),
    };
    decodePage(buffer, plane, all);
    const own = read(plane);
    if (own === null) return null;
    planes.push(own);
  }
  return planes;
}

function pagePlanes(buffer: ArrayBuffer, page: TiffPage, all: TiffPage[]): Plane[] | null {
  if ((tagNumber(page, 277) ?? 1) > 1 && tagNumber(page, 284) === 2)
    return separatePlanes(buffer, page, all, MAX_CHANNELS, (plane) => tiffPlanes(plane)?.[0] ?? null);
  decodePage(buffer, page, all);
  return tiffPlanes(page);
}

interface TiffFile {
  buffer: ArrayBuffer;
  all: TiffPage[];
  pages: TiffPage[];
}

function openTiff(bytes: Uint8Array | ArrayBuffer): TiffFile {
  const buffer = toArrayBuffer(bytes);
  checkTiffDirectories(buffer);
  // Maker notes are not read: utif2 would walk them as directories of a file of their own.
  const all = decodeDirectories(buffer, { parseMN: false, debug: false });
  if (all.length === 0 || !((tagNumber(all[0], 256) ?? 0) >= 1 && (tagNumber(all[0], 257) ?? 0) >= 1)) throw interfaceError(NO_PICTURES);
  const pages = channelPages(all);
  // The samples of the pages read, as the header declares them, before any is decoded.
  const sampleBytes = pages.reduce((sum, page) => sum + ((tagNumber(page, 277) ?? 1) * (tagNumber(page, 258) ?? 1)) / 8, 0);
  checkPictureSize(tagNumber(all[0], 256) ?? 0, tagNumber(all[0], 257) ?? 0, Math.max(4, sampleBytes));
  return { buffer, all, pages };
}

/**
 * A single grey page of 1, 2 or 4 bits that utif2's conversion draws in full (bilevel;
 * 2 bits black-is-zero; 4 bits white-is-zero), drawn as it draws it: levels spread
 * evenly, not stretched. Without a photometric tag utif2 takes a bilevel page as
 * white-is-zero and any other as RGB.
 */
function drawnAsTheDecoderDraws(page: TiffPage): boolean {
  const bits = tagNumber(page, 258) ?? 1;
  if ((tagNumber(page, 277) ?? 1) !== 1 || !(bits === 1 || bits === 2 || bits === 4)) return false;
  const photometric = page.t262 === undefined && bits === 1 ? 0 : (tagNumber(page, 262) ?? 2);
  return (photometric === 0 && bits !== 2) || (photometric === 1 && bits !== 4);
}

/** The planes the picture is made of, and whether each is a channel of its own; null for the fallback. */
function samplePlanes({ buffer, all, pages }: TiffFile): { planes: Plane[]; separate: boolean } | null {
  const first = pages[0];
  const spp = tagNumber(first, 277) ?? 1;
  if (pages.length > 1 && spp === 1) {
    const perPage = pages.map((page) => pagePlanes(buffer, page, all));
    return perPage.every((p) => p !== null) ? { planes: perPage.map((p) => p![0]), separate: true } : null;
  }
  if (drawnAsTheDecoderDraws(first)) return null;
  const own = pagePlanes(buffer, first, all);
  if (own === null) return null;
  // Unsigned bytes with each pixel's samples together draw the same through the decoder's
  // own conversion, which also knows their extra samples.
  const interleaved = spp === 1 || (tagNumber(first, 284) ?? 1) === 1;
  if (interleaved && own.every((plane) => plane instanceof Uint8Array)) return null;
  return { planes: own, separate: spp === 1 };
}

/** The sample planes, as the file holds them, that `readTiff` turns into colour; null when it leaves the page to utif2. */
export function readTiffPlanes(bytes: Uint8Array | ArrayBuffer): Plane[] | null {
  return samplePlanes(openTiff(bytes))?.planes ?? null;
}

function stretch(planes: Plane[], separateChannels: boolean): Uint8Array[] {
  if (separateChannels) {
    return planes.map((plane) => (plane instanceof Uint8Array ? plane : toEightBit(plane, percentileRange([plane]))));
  }
  if (planes.every((plane) => plane instanceof Uint8Array)) return planes as Uint8Array[];
  // One range for all samples of an RGB page keeps its colour balance.
  const range = percentileRange(planes);
  return planes.map((plane) => toEightBit(plane, range));
}

/**
 * The first page through utif2's own RGBA conversion. It draws nothing for layouts it
 * does not know (12-bit grey, 24-bit samples…): not a pixel left opaque, or a throw of
 * its own; either is a failure, never a blank picture.
 */
function drawnByDecoder({ buffer, all }: TiffFile, first: TiffPage, bitDepth: number): Uint8ClampedArray {
  decodePage(buffer, first, all);
  const width = tagNumber(first, 256) ?? 0;
  const height = tagNumber(first, 257) ?? 0;
  let rgba: Uint8Array;
  try {
    rgba = UTIF.toRGBA8(first as unknown as UTIF.IFD);
  } catch {
    rgba = new Uint8Array(0);
  }
  // utif2 reads a 4-sample CMYK page's alpha one sample past its end, which leaves the last
  // pixel transparent.
  if (tagNumber(first, 262) === 5 && (tagNumber(first, 277) ?? 1) === 4 && rgba.length >= width * height * 4 && width * height > 0)
    rgba[width * height * 4 - 1] = 255;
  for (let i = 3; i < rgba.length; i += 4) {
    if (rgba[i] !== 0) return new Uint8ClampedArray(rgba.buffer, rgba.byteOffset, width * height * 4);
  }
  throw interfaceError(undrawableText(bitDepth));
}

/**
 * A CMYK first page drawn here, or null for one of 8-bit samples kept together, which
 * utif2's conversion draws right; one that neither draws right is refused.
 */
function cmykPicture({ buffer, all }: TiffFile, first: TiffPage): Uint8ClampedArray | null {
  const refusal = cmykRefusal(first);
  if (refusal !== null) throw interfaceError(refusal);
  const planar = tagNumber(first, 284) === 2;
  if (!planar && tagNumber(first, 258) === 8) return null;
  let planes: Uint8Array[] | null;
  if (planar) {
    planes = separatePlanes(buffer, first, all, CMYK_SAMPLES, (plane) => cmykBytePlanes(plane)?.[0] ?? null);
  } else {
    decodePage(buffer, first, all);
    planes = cmykBytePlanes(first);
  }
  if (planes === null) throw interfaceError(DAMAGED_DATA);
  return cmykToRgba(planes, (tagNumber(first, 256) ?? 0) * (tagNumber(first, 257) ?? 0));
}

export function readTiff(bytes: Uint8Array | ArrayBuffer): TiffPicture {
  const file = openTiff(bytes);
  const { pages } = file;
  const first = pages[0];
  const cmyk = tagNumber(first, 262) === CMYK ? cmykPicture(file, first) : null;
  const found = cmyk === null ? samplePlanes(file) : null;
  const width = tagNumber(first, 256) ?? 0;
  const height = tagNumber(first, 257) ?? 0;
  const spp = tagNumber(first, 277) ?? 1;
  // A page without BitsPerSample has one bit per sample.
  const bitDepth = tagNumber(first, 258) ?? 1;
  const pixelSizeUm = pixelSizeFromTiff(first);

  if (found === null) {
    const rgba = cmyk ?? drawnByDecoder(file, first, bitDepth);
    return {
      width,
      height,
      rgba,
      bitDepth,
      channels: spp,
      ...(pixelSizeUm !== undefined && { pixelSizeUm }),
    };
  }
  const { planes, separate } = found;
  const rgba = composeRgba(stretch(planes, separate), width * height);
  const channels = separate && pages.length > 1 ? planes.length : spp;
  const channelNames = pages.length > 1 || spp > 1 ? tiffChannelNames(pages) : undefined;
  return {
    width,
    height,
    rgba,
    bitDepth,
    channels,
    ...(channelNames !== undefined && { channelNames }),
    ...(pixelSizeUm !== undefined && { pixelSizeUm }),
  };
}
