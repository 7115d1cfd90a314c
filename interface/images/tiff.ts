// Reading a TIFF file into one 8-bit RGBA picture. Microscope files keep channels as
// separate pages (ImageJ, OME) or as samples of one page, interleaved or plane after
// plane, often with 12 to 64 bits per sample, signed or floating point; those are
// stretched between their 0.1 % and 99.9 % values so faint signal shows. Anything else
// is left to utif2's own RGBA conversion of the first page.

import * as UTIF from 'utif2';
import { checkPictureSize, sizeText } from './sizeLimit';
import { composeRgba, percentileRange, tiffPlanes, toEightBit, type Plane } from './tiffPixels';
import { pixelSizeFromTiff, tagNumber, tagText, tiffChannelNames, type TiffPage } from './tiffTags';
import { interfaceError } from '../ground/errors';

export interface TiffPicture {
  width: number;
  height: number;
  rgba: Uint8ClampedArray;
  bitDepth: number;
  channels: number;
  channelNames?: string[];
  pixelSizeUm?: number;
}

const MAX_CHANNELS = 3;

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

// utif2 takes every page as a third argument (older JPEG tables live there); its types omit it.
const decodeImage = UTIF.decodeImage as unknown as (buffer: ArrayBuffer, page: TiffPage, pages: TiffPage[]) => void;

/**
 * The first three sample planes of a page whose samples are stored plane after plane.
 * utif2 lays such strips out as if they held whole pixels, so each plane is decoded
 * as a page of its own: its share of the strips or tiles, one sample per pixel.
 */
function separatePlanes(buffer: ArrayBuffer, page: TiffPage, all: TiffPage[]): Plane[] | null {
  const spp = tagNumber(page, 277) ?? 1;
  const [offsetsTag, countsTag] = page.t322 !== undefined ? ['t324', 't325'] : ['t273', 't279'];
  const offsets = page[offsetsTag];
  const counts = page[countsTag];
  if (!Array.isArray(offsets) || offsets.length % spp !== 0) return null;
  if (counts !== undefined && (!Array.isArray(counts) || counts.length !== offsets.length)) return null;
  const share = offsets.length / spp;
  const planes: Plane[] = [];
  for (let c = 0; c < Math.min(MAX_CHANNELS, spp); c++) {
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
    decodeImage(buffer, plane, all);
    const own = tiffPlanes(plane);
    if (own === null) return null;
    planes.push(own[0]);
  }
  return planes;
}

function pagePlanes(buffer: ArrayBuffer, page: TiffPage, all: TiffPage[]): Plane[] | null {
  if ((tagNumber(page, 277) ?? 1) > 1 && tagNumber(page, 284) === 2) return separatePlanes(buffer, page, all);
  decodeImage(buffer, page, all);
  return tiffPlanes(page);
}

interface TiffFile {
  buffer: ArrayBuffer;
  all: TiffPage[];
  pages: TiffPage[];
}

const TYPE_SIZES = [0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4];

/**
 * Refuses a file whose directories declare far more than it holds: a file holds each value
 * once, and tags or directories sharing their bytes would make utif2 keep gigabytes of
 * numbers. The same walk and words as the native reader's.
 */
function checkDirectories(buffer: ArrayBuffer): void {
  const view = new DataView(buffer);
  if (view.byteLength < 8) return;
  const order = view.getUint16(0);
  if (order !== 0x4949 && order !== 0x4d4d) return;
  const le = order === 0x4949;
  if (view.getUint16(2, le) !== 42) return;
  const allowed = 2 * view.byteLength + 1024 * 1024;
  let declared = 0;
  // A loop of directories is found by Brent's method.
  let mark = 0;
  let steps = 0;
  let span = 1;
  for (let ifd = view.getUint32(4, le); ifd !== 0 && ifd !== mark && ifd + 2 <= view.byteLength;) {
    if (++steps === span) [mark, span, steps] = [ifd, span * 2, 0];
    const count = view.getUint16(ifd, le);
    if (ifd + 2 + count * 12 + 4 > view.byteLength) return;
    declared += 12 + count * 12;
    for (let i = 0; i < count; i++) {
      const entry = ifd + 2 + i * 12;
      const size = (TYPE_SIZES[view.getUint16(entry + 2, le)] ?? 0) * view.getUint32(entry + 4, le);
      if (size > 4) declared += size;
    }
    if (declared > allowed) {
      throw interfaceError(
        `El archivo TIFF está dañado: sus etiquetas declaran ${sizeText(declared)} de datos en un archivo de ${sizeText(view.byteLength)}`,
      );
    }
    ifd = view.getUint32(ifd + 2 + count * 12, le);
  }
}

function openTiff(bytes: Uint8Array | ArrayBuffer): TiffFile {
  const buffer = toArrayBuffer(bytes);
  checkDirectories(buffer);
  const all = UTIF.decode(buffer) as unknown as TiffPage[];
  if (all.length === 0 || tagNumber(all[0], 256) === undefined) throw interfaceError('El archivo TIFF no tiene imágenes');
  const pages = channelPages(all);
  // The samples of the pages read, as the header declares them, before any is decoded.
  const sampleBytes = pages.reduce((sum, page) => sum + ((tagNumber(page, 277) ?? 1) * (tagNumber(page, 258) ?? 1)) / 8, 0);
  checkPictureSize(tagNumber(all[0], 256) ?? 0, tagNumber(all[0], 257) ?? 0, Math.max(4, sampleBytes));
  return { buffer, all, pages };
}

/** The planes the picture is made of, and whether each is a channel of its own; null for the fallback. */
function samplePlanes({ buffer, all, pages }: TiffFile): { planes: Plane[]; separate: boolean } | null {
  const first = pages[0];
  const spp = tagNumber(first, 277) ?? 1;
  if (pages.length > 1 && spp === 1) {
    const perPage = pages.map((page) => pagePlanes(buffer, page, all));
    return perPage.every((p) => p !== null) ? { planes: perPage.map((p) => p![0]), separate: true } : null;
  }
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

export function readTiff(bytes: Uint8Array | ArrayBuffer): TiffPicture {
  const file = openTiff(bytes);
  const found = samplePlanes(file);
  const { pages } = file;
  const first = pages[0];
  const width = tagNumber(first, 256) ?? 0;
  const height = tagNumber(first, 257) ?? 0;
  const spp = tagNumber(first, 277) ?? 1;
  // A page without BitsPerSample has one bit per sample.
  const bitDepth = tagNumber(first, 258) ?? 1;
  const pixelSizeUm = pixelSizeFromTiff(first);

  if (found === null) {
    decodeImage(file.buffer, first, file.all);
    const rgba = UTIF.toRGBA8(first as unknown as UTIF.IFD);
    return {
      width,
      height,
      rgba: new Uint8ClampedArray(rgba.buffer, rgba.byteOffset, width * height * 4),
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
