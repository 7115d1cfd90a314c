// Turning TIFF samples into 8-bit colour: sample planes of a page, the percentile
// stretch for samples wider than 8 bits, and the composition into RGBA.

import { tagNumber, type TiffPage } from './tiffTags';

export type Plane = Uint8Array | Int8Array | Uint16Array | Int16Array | Uint32Array | Int32Array | Float32Array | Float64Array;

const HISTOGRAM_BINS = 4096;
const HOST_LITTLE_ENDIAN = new Uint8Array(new Uint16Array([1]).buffer)[0] === 1;
const COUNTED_PER_PLANE = 2_000_000;

/**
 * The values at the low and high fractions of all planes together, from a histogram. Only
 * finite samples count: one ±∞ or NaN in a float plane would stretch every other value to black.
 */
export function percentileRange(planes: Plane[], low = 0.001, high = 0.999): [number, number] {
  let min = Infinity;
  let max = -Infinity;
  for (const plane of planes) {
    for (let i = 0; i < plane.length; i++) {
      const v = plane[i];
      // False for NaN and both infinities.
      if (v - v !== 0) continue;
      if (v < min) min = v;
      if (v > max) max = v;
    }
  }
  if (min === Infinity) return [0, 1];
  if (!(max > min)) return [min, min + 1];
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

// Multiplying before dividing keeps exact levels exact: 255 / span rounds down for
// some spans, and the top of the range would become 254.
function level(v: number, a: number, span: number): number {
  const x = ((v - a) * 255) / span;
  return x > 255 ? 255 : x > 0 ? x : 0;
}

// Whole-number planes of up to 16 bits read every level from a table of all their
// possible values, made with the same arithmetic: the same bytes, several times faster
// on a camera's millions of samples.
const TABLE_MIN_SAMPLES = 1 << 17;

function levelTable(plane: Plane, a: number, span: number): { table: Uint8Array; offset: number } | null {
  const offset = plane instanceof Int16Array ? 32768 : plane instanceof Int8Array ? 128 : 0;
  const size =
    plane instanceof Uint16Array || plane instanceof Int16Array ? 65536 : plane instanceof Uint8Array || plane instanceof Int8Array ? 256 : 0;
  if (size === 0 || plane.length < TABLE_MIN_SAMPLES) return null;
  const table = new Uint8Array(size);
  for (let v = 0; v < size; v++) table[v] = level(v - offset, a, span);
  return { table, offset };
}

/** The plane on the 0..255 scale; a byte plane without a range is given back unchanged. */
export function toEightBit(plane: Plane, range?: [number, number]): Uint8Array {
  if (plane instanceof Uint8Array && range === undefined) return plane;
  const [a, b] = range ?? [0, 255];
  const span = Math.max(1e-9, b - a);
  const out = new Uint8Array(plane.length);
  const lookup = levelTable(plane, a, span);
  if (lookup !== null) {
    const { table, offset } = lookup;
    for (let i = 0; i < plane.length; i++) out[i] = table[plane[i] + offset];
    return out;
  }
  for (let i = 0; i < plane.length; i++) out[i] = level(plane[i], a, span);
  return out;
}

/** Red, green and blue from the first three planes; one plane is grey; two leave blue at 0. */
export function composeRgba(planes: Uint8Array[], pixels: number): Uint8ClampedArray {
  const rgba = new Uint8ClampedArray(pixels * 4);
  const single = planes.length === 1;
  const [r, g, b] = [planes[0], single ? planes[0] : planes[1], single ? planes[0] : planes[2]];
  if (HOST_LITTLE_ENDIAN) {
    // One 32-bit store per pixel: red in the lowest byte, alpha in the highest.
    const words = new Uint32Array(rgba.buffer, 0, pixels);
    if (single) {
      for (let i = 0; i < pixels; i++) words[i] = (0xff000000 | (r[i] * 0x010101)) >>> 0;
    } else if (b === undefined) {
      for (let i = 0; i < pixels; i++) words[i] = (0xff000000 | (g[i] << 8) | r[i]) >>> 0;
    } else {
      for (let i = 0; i < pixels; i++) words[i] = (0xff000000 | (b[i] << 16) | (g[i] << 8) | r[i]) >>> 0;
    }
    return rgba;
  }
  for (let i = 0, o = 0; i < pixels; i++, o += 4) {
    rgba[o] = r[i];
    rgba[o + 1] = g?.[i] ?? 0;
    rgba[o + 2] = b?.[i] ?? 0;
    rgba[o + 3] = 255;
  }
  return rgba;
}

/** How the samples of a page are numbers: SampleFormat 1 unsigned, 2 signed, 3 floating point. */
type SampleFormat = 1 | 2 | 3;

type PlaneType = new (buffer: ArrayBufferLike | number, byteOffset?: number, length?: number) => Plane;

const PLANE_TYPES: Record<SampleFormat, Partial<Record<number, PlaneType>>> = {
  1: { 8: Uint8Array, 16: Uint16Array, 32: Uint32Array },
  2: { 8: Int8Array, 16: Int16Array, 32: Int32Array },
  3: { 32: Float32Array, 64: Float64Array },
};

function sampleFormat(page: TiffPage): SampleFormat | null {
  const format = tagNumber(page, 339) ?? 1;
  // 4 is "undefined": the samples are read as unsigned, as readers commonly do.
  if (format === 4) return 1;
  return format === 1 || format === 2 || format === 3 ? format : null;
}

function getter(view: DataView, bits: number, format: SampleFormat, le: boolean): (i: number) => number {
  const at = (i: number) => (i * bits) / 8;
  if (format === 3) return bits === 64 ? (i) => view.getFloat64(at(i), le) : (i) => view.getFloat32(at(i), le);
  // Whole numbers beyond 2^53 lose their last digits, which 8-bit display never shows.
  if (bits === 64) {
    return format === 2 ? (i) => Number(view.getBigInt64(at(i), le)) : (i) => Number(view.getBigUint64(at(i), le));
  }
  if (bits === 32) return format === 2 ? (i) => view.getInt32(at(i), le) : (i) => view.getUint32(at(i), le);
  if (bits === 16) return format === 2 ? (i) => view.getInt16(at(i), le) : (i) => view.getUint16(at(i), le);
  return format === 2 ? (i) => view.getInt8(i) : (i) => view.getUint8(i);
}

function readSamples(data: Uint8Array, bits: number, format: SampleFormat, count: number, littleEndian: boolean): Plane {
  const size = bits / 8;
  const type = PLANE_TYPES[format][bits] ?? Float64Array;
  const inPlace = type !== Float64Array || format === 3;
  // View the decoded buffer in place when it is aligned and in the host's order; copy otherwise.
  if (inPlace && (size === 1 || (littleEndian === HOST_LITTLE_ENDIAN && data.byteOffset % size === 0))) {
    return new type(data.buffer, data.byteOffset, count);
  }
  const get = getter(new DataView(data.buffer, data.byteOffset, count * size), bits, format, littleEndian);
  const out = new type(count);
  for (let i = 0; i < count; i++) out[i] = get(i);
  return out;
}

/** Whole-number samples of a width other than a byte's multiple: 1 to 15 bits but 8. */
function isPacked(bits: number): boolean {
  return Number.isInteger(bits) && bits >= 1 && bits < 16 && bits !== 8;
}

/**
 * Samples packed bit after bit, the first in the high bits of a byte, each row starting
 * on a byte, as 16-bit numbers (signed ones extended from their top bit).
 */
function unpackSamples(data: Uint8Array, bits: number, signed: boolean, perRow: number, rows: number): Uint16Array | Int16Array {
  const out = signed ? new Int16Array(perRow * rows) : new Uint16Array(perRow * rows);
  const rowBytes = Math.ceil((perRow * bits) / 8);
  const mask = (1 << bits) - 1;
  const top = 1 << (bits - 1);
  for (let y = 0, o = 0; y < rows; y++) {
    let bit = y * rowBytes * 8;
    for (let i = 0; i < perRow; i++, o++, bit += bits) {
      const at = bit >>> 3;
      // Three bytes hold any sample of up to 16 bits wherever it starts; past the end they read 0.
      const word = (data[at] << 16) | (data[at + 1] << 8) | data[at + 2];
      const v = (word >>> (24 - (bit & 7) - bits)) & mask;
      out[o] = signed && v & top ? v - (mask + 1) : v;
    }
  }
  return out;
}

/**
 * The sample planes of a decoded page, or null when the stretching path does not
 * handle it (bits other than 1 to 16, 32 or 64; an unknown sample format; samples of a
 * pixel stored apart, which the caller decodes plane by plane; photometric other than
 * black-is-zero or RGB; a predictor on packed samples; missing or short data).
 */
export function tiffPlanes(page: TiffPage): Plane[] | null {
  const bits = tagNumber(page, 258) ?? 1;
  const spp = tagNumber(page, 277) ?? 1;
  const photometric = tagNumber(page, 262) ?? 1;
  const format = sampleFormat(page);
  const packed = isPacked(bits);
  if (!([8, 16, 32, 64].includes(bits) || packed) || format === null || (format === 3 && bits < 32)) return null;
  if (spp > 1 && (tagNumber(page, 284) ?? 1) !== 1) return null;
  if (photometric !== 1 && photometric !== 2) return null;
  // utif2 undoes a predictor byte by byte, which packed samples do not follow.
  if (packed && (tagNumber(page, 317) ?? 1) !== 1) return null;
  const width = tagNumber(page, 256) ?? 0;
  const height = tagNumber(page, 257) ?? 0;
  const data = page.data;
  const pixels = width * height;
  const count = pixels * spp;
  const size = packed ? height * Math.ceil((width * spp * bits) / 8) : (count * bits) / 8;
  if (!(data instanceof Uint8Array) || pixels === 0 || data.length < size) return null;
  // utif2 turns 16-bit samples of big-endian files (DNG aside) into little-endian while decoding.
  const fileLittleEndian = page.isLE === true;
  const littleEndian = bits === 16 && page.t33422 === undefined ? true : fileLittleEndian;
  const samples = packed ? unpackSamples(data, bits, format === 2, width * spp, height) : readSamples(data, bits, format, count, littleEndian);
  if (spp === 1) return [samples];
  const planes: Plane[] = [];
  for (let c = 0; c < Math.min(3, spp); c++) {
    const plane = new (samples.constructor as new (n: number) => Plane)(pixels);
    for (let i = 0; i < pixels; i++) plane[i] = samples[i * spp + c];
    planes.push(plane);
  }
  return planes;
}
