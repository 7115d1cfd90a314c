// Reading a TIFF file into one 8-bit RGBA picture. Microscope files keep channels as
// separate pages (ImageJ, OME) or as samples of one page, often with 12 to 32 bits per
// sample; those are stretched between their 0.1 % and 99.9 % values so faint signal
// shows. Anything else is left to utif2's own RGBA conversion of the first page.

import * as UTIF from 'utif2';
import { composeRgba, percentileRange, tiffPlanes, toEightBit, type Plane } from './tiffPixels';
import { pixelSizeFromTiff, tagNumber, tagText, tiffChannelNames, type TiffPage } from './tiffTags';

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
  let kept = pages.filter(
    (page) => tagNumber(page, 256) === width && tagNumber(page, 257) === height && ((tagNumber(page, 254) ?? 0) & 1) === 0,
  );
  if (kept.length === 0) kept = [first];
  const description = tagText(first, 270);
  if (description.startsWith('ImageJ=')) {
    const channels = Number(/channels=(\d+)/.exec(description)?.[1] ?? 1);
    kept = kept.slice(0, Math.max(1, channels));
  }
  return kept.slice(0, MAX_CHANNELS);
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
  const buffer = toArrayBuffer(bytes);
  const all = UTIF.decode(buffer) as unknown as TiffPage[];
  if (all.length === 0 || tagNumber(all[0], 256) === undefined) throw new Error('El archivo TIFF no tiene imágenes');
  const pages = channelPages(all);
  // utif2 takes every page as a third argument (older JPEG tables live there); its types omit it.
  const decodeImage = UTIF.decodeImage as unknown as (buffer: ArrayBuffer, page: TiffPage, pages: TiffPage[]) => void;
  for (const page of pages) decodeImage(buffer, page, all);
  const first = pages[0];
  const width = tagNumber(first, 256) ?? 0;
  const height = tagNumber(first, 257) ?? 0;
  const spp = tagNumber(first, 277) ?? 1;
  const pixelSizeUm = pixelSizeFromTiff(first);

  let planes: Plane[] | null = null;
  let separate = false;
  if (pages.length > 1 && spp === 1) {
    const perPage = pages.map(tiffPlanes);
    if (perPage.every((p) => p !== null)) {
      planes = perPage.map((p) => p![0]);
      separate = true;
    }
  } else {
    const own = tiffPlanes(first);
    if (own !== null && (tagNumber(first, 258) ?? 8) !== 8) {
      planes = own;
      separate = spp === 1;
    }
  }

  if (planes === null) {
    const rgba = UTIF.toRGBA8(first as unknown as UTIF.IFD);
    return {
      width, height, rgba: new Uint8ClampedArray(rgba.buffer, rgba.byteOffset, width * height * 4),
      bitDepth: tagNumber(first, 258) ?? 8, channels: spp, ...(pixelSizeUm !== undefined && { pixelSizeUm }),
    };
  }
  const rgba = composeRgba(stretch(planes, separate), width * height);
  const channels = separate && pages.length > 1 ? planes.length : spp;
  const channelNames = pages.length > 1 || spp > 1 ? tiffChannelNames(pages) : undefined;
  return {
    width, height, rgba, bitDepth: tagNumber(first, 258) ?? 1, channels,
    ...(channelNames !== undefined && { channelNames }),
    ...(pixelSizeUm !== undefined && { pixelSizeUm }),
  };
}
