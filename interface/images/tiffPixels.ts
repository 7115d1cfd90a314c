// Turning TIFF samples into 8-bit colour: sample planes of a page, the percentile
// stretch for samples wider than 8 bits, and the composition into RGBA.

import { tagNumber, type TiffPage } from './tiffTags';

export type Plane = Uint8Array | Uint16Array | Uint32Array | Float32Array;

const HISTOGRAM_BINS = 4096;
const COUNTED_PER_PLANE = 2_000_000;

/** The values at the low and high fractions of all planes together, from a histogram. */
export function percentileRange(planes: Plane[], low = 0.001, high = 0.999): [number, number] {
  let min = Infinity;
  let max = -Infinity;
  for (const plane of planes) {
    for (let i = 0; i < plane.length; i++) {
      const v = plane[i];
      if (v < min) min = v;
      if (v > max) max = v;
    }
  }
  if (!Number.isFinite(min) || !(max > min)) return [min, min + 1];
  const span = max - min;
  const bins = new Float64Array(HISTOGRAM_BINS);
  let counted = 0;
  for (const plane of planes) {
    const step = Math.max(1, Math.floor(plane.length / COUNTED_PER_PLANE));
    for (let i = 0; i < plane.length; i += step) {
      const bin = Math.floor(((plane[i] - min) * (HISTOGRAM_BINS - 1)) / span);
      if (!(bin >= 0 && bin < HISTOGRAM_BINS)) continue;
      bins[bin] += 1;
      counted += 1;
    }
  }
  const at = (q: number): number => {
    let running = 0;
    for (let b = 0; b < HISTOGRAM_BINS; b++) {
      running += bins[b];
      if (running >= q * counted) return min + (b * span) / (HISTOGRAM_BINS - 1);
    }
    return max;
  };
  const lo = at(low);
  const hi = at(high);
  return hi > lo ? [lo, hi] : [min, max];
}

/** The plane on the 0..255 scale; a byte plane without a range is given back unchanged. */
export function toEightBit(plane: Plane, range?: [number, number]): Uint8Array {
  if (plane instanceof Uint8Array && range === undefined) return plane;
  const [a, b] = range ?? [0, 255];
  const scale = 255 / Math.max(1e-9, b - a);
  const out = new Uint8Array(plane.length);
  for (let i = 0; i < plane.length; i++) {
    const x = (plane[i] - a) * scale;
    out[i] = x > 255 ? 255 : x > 0 ? x : 0;
  }
  return out;
}

/** Red, green and blue from the first three planes; one plane is grey; two leave blue at 0. */
export function composeRgba(planes: Uint8Array[], pixels: number): Uint8ClampedArray {
  const rgba = new Uint8ClampedArray(pixels * 4);
  const single = planes.length === 1;
  const [r, g, b] = [planes[0], single ? planes[0] : planes[1], single ? planes[0] : planes[2]];
  for (let i = 0, o = 0; i < pixels; i++, o += 4) {
    rgba[o] = r[i];
    rgba[o + 1] = g?.[i] ?? 0;
    rgba[o + 2] = b?.[i] ?? 0;
    rgba[o + 3] = 255;
  }
  return rgba;
}

const HOST_LITTLE_ENDIAN = new Uint8Array(new Uint16Array([1]).buffer)[0] === 1;

function readSamples(data: Uint8Array, bits: number, float: boolean, count: number, littleEndian: boolean): Plane {
  if (bits === 8) return data.subarray(0, count);
  const size = bits / 8;
  // View the decoded buffer in place when it is aligned and in the host's order; copy otherwise.
  if (littleEndian === HOST_LITTLE_ENDIAN && data.byteOffset % size === 0) {
    if (bits === 16) return new Uint16Array(data.buffer, data.byteOffset, count);
    return float ? new Float32Array(data.buffer, data.byteOffset, count) : new Uint32Array(data.buffer, data.byteOffset, count);
  }
  const view = new DataView(data.buffer, data.byteOffset, count * size);
  const out = bits === 16 ? new Uint16Array(count) : float ? new Float32Array(count) : new Uint32Array(count);
  for (let i = 0; i < count; i++) {
    out[i] = bits === 16 ? view.getUint16(i * 2, littleEndian)
      : float ? view.getFloat32(i * 4, littleEndian) : view.getUint32(i * 4, littleEndian);
  }
  return out;
}

/**
 * The sample planes of a decoded page, or null when the stretching path does not
 * handle it (bits other than 8, 16, 32; separate planes; photometric other than
 * black-is-zero or RGB; missing or short data).
 */
export function tiffPlanes(page: TiffPage): Plane[] | null {
  const bits = tagNumber(page, 258) ?? 1;
  const spp = tagNumber(page, 277) ?? 1;
  const photometric = tagNumber(page, 262) ?? 1;
  if (![8, 16, 32].includes(bits) || (tagNumber(page, 284) ?? 1) !== 1) return null;
  if (photometric !== 1 && photometric !== 2) return null;
  const width = tagNumber(page, 256) ?? 0;
  const height = tagNumber(page, 257) ?? 0;
  const data = page.data;
  const pixels = width * height;
  const count = pixels * spp;
  if (!(data instanceof Uint8Array) || pixels === 0 || data.length < (count * bits) / 8) return null;
  // utif2 turns 16-bit samples of big-endian files (DNG aside) into little-endian while decoding.
  const fileLittleEndian = page.isLE === true;
  const littleEndian = bits === 16 && page.t33422 === undefined ? true : fileLittleEndian;
  const samples = readSamples(data, bits, (tagNumber(page, 339) ?? 1) === 3, count, littleEndian);
  if (spp === 1) return [samples];
  const planes: Plane[] = [];
  for (let c = 0; c < Math.min(3, spp); c++) {
    const plane = new (samples.constructor as new (n: number) => Plane)(pixels);
    for (let i = 0; i < pixels; i++) plane[i] = samples[i * spp + c];
    planes.push(plane);
  }
  return planes;
}
