import { zlibSync } from 'fflate';
import * as UTIF from 'utif2';
import { describe, expect, it } from 'vitest';
import {
  BOMB_SIZE,
  CMYK_GRADIENT_COLOURS,
  cmykGradient,
  cmykGradientTiff,
  compressedStripsTiff,
  deflateBomb,
  lzwBomb,
  packedStrips,
} from './hostileFiles.testkit';
import { readTiff, readTiffPlanes } from './tiff';
import { DAMAGED_DATA } from './tiffDirectories';
import { buildTiff, lzwEncode } from './tiffFixtures.testkit';
import { decodeLzw, inflateLimited, unpackBits } from './tiffStrips';

type Unpack = (data: Uint8Array, off: number, len: number, out: Uint8Array, at: number, bits?: number) => number;
// utif2's own decoders, still in place beside the bounded ones: the reference for what a stream holds.
const utif = UTIF.decode as unknown as { _decodeLZW: Unpack; _decodePackBits: Unpack };

/** Codes of the given widths, high bit first. */
function codes(list: [code: number, width: number][]): Uint8Array {
  const bits = list.flatMap(([code, width]) => Array.from({ length: width }, (_, b) => (code >> (width - 1 - b)) & 1));
  return Uint8Array.from({ length: Math.ceil(bits.length / 8) }, (_, i) =>
    bits.slice(i * 8, i * 8 + 8).reduce((byte, b, j) => byte | (b << (7 - j)), 0),
  );
}

/** Where two byte arrays first differ; -1 when they do not (toEqual walks megabytes slowly). */
function firstDifference(a: ArrayLike<number>, b: ArrayLike<number>): number {
  for (let i = 0; i < Math.max(a.length, b.length); i++) if (a[i] !== b[i]) return i;
  return -1;
}

/** Bytes of xorshift noise, every third a full byte and the others 4 bits, so that they compress a little. */
function noise(n: number): Uint8Array {
  let x = 2463534242;
  return Uint8Array.from({ length: n }, (_, i) => {
    x ^= x << 13;
    x ^= x >>> 17;
    x ^= x << 5;
    return (x >>> 0) & (i % 3 === 0 ? 255 : 15);
  });
}
const text = new TextEncoder().encode('TOBEORNOTTOBEORTOBEORNOT#'.repeat(4000));

describe('LZW within bounds', () => {
  it.each([
    { name: 'text whose table fills and is cleared', stream: lzwEncode(text) },
    { name: 'noise', stream: lzwEncode(noise(60000)) },
    {
      name: 'no clear code first',
      stream: codes([
        [65, 9],
        [66, 9],
        [258, 9],
        [257, 9],
      ]),
    },
    {
      name: 'a code past the next entry',
      stream: codes([
        [256, 9],
        [65, 9],
        [300, 9],
        [66, 9],
        [257, 9],
      ]),
    },
    { name: 'no end code', stream: lzwEncode(text).subarray(0, 500) },
    { name: 'a full table named again without a clear', stream: lzwBomb(6000), room: 16 << 20 },
  ])('reads $name as utif2 does', ({ stream, room = 1 << 18 }) => {
    const theirs = new Uint8Array(room);
    const n = utif._decodeLZW(stream, 0, stream.length, theirs, 0, 8);
    const ours = new Uint8Array(theirs.length);
    expect(decodeLzw(stream, 0, stream.length, ours, 0, ours.length)).toBe(n);
    expect(firstDifference(ours, theirs)).toBe(-1);
  });

  it('writes no byte past its limit and leaves the rest of the page alone', () => {
    const stream = lzwBomb();
    const out = new Uint8Array(100).fill(7);
    expect(decodeLzw(stream, 0, stream.length, out, 10, 50)).toBe(50);
    expect([...out.subarray(0, 10), ...out.subarray(60)]).toEqual(Array(50).fill(7));
    expect(out.subarray(10, 60).every((v) => v === 0)).toBe(true);
    // Cut in the middle of an entry, the bytes written are the entry's first ones.
    const cut = new Uint8Array(11);
    expect(decodeLzw(lzwEncode(text), 0, lzwEncode(text).length, cut, 0, 11)).toBe(11);
    expect(new TextDecoder().decode(cut)).toBe('TOBEORNOTTO');
  });
});

describe('PackBits within bounds', () => {
  // Runs of 3 × 7 and 128 × 9, two literals, a -128 that is no run, and a literal that runs past the strip.
  const stream = new Uint8Array([0xfe, 7, 0x81, 9, 0x01, 1, 2, 0x80, 0x05, 4, 5]);

  it('reads runs and literals as utif2 does, and stops at its limit', () => {
    const theirs = new Uint8Array(200);
    const n = utif._decodePackBits(stream, 0, stream.length, theirs, 0);
    const ours = new Uint8Array(200);
    expect(unpackBits(stream, 0, stream.length, ours, 0, 200)).toBe(n);
    expect(ours).toEqual(theirs);
    const cut = new Uint8Array(200);
    expect(unpackBits(stream, 0, stream.length, cut, 0, 100)).toBe(100);
    expect(cut).toEqual(Uint8Array.from(theirs, (v, i) => (i < 100 ? v : 0)));
  });
});

describe('deflate within bounds', () => {
  const data = noise(100000);
  const zlib = zlibSync(data);

  it.each([
    { name: 'gives the whole stream when it fits', limit: 200000, written: data.subarray(0) },
    { name: 'stops at its limit', limit: 70001, written: data.subarray(0, 70001) },
    { name: 'writes nothing for no room', limit: 0, written: data.subarray(0, 0) },
  ])('$name', ({ limit, written }) => {
    const out = new Uint8Array(limit + 16).fill(9);
    expect(inflateLimited(zlib, 0, zlib.length, out, 3, limit)).toBe(written.length);
    expect(firstDifference(out.subarray(3, 3 + written.length), written)).toBe(-1);
    expect(out[3 + written.length]).toBe(9);
  });

  it('keeps what a stream cut short gave, and stops a bomb at its limit', () => {
    const out = new Uint8Array(data.length);
    const n = inflateLimited(zlib, 0, Math.floor(zlib.length / 2), out, 0, out.length);
    expect(n).toBeGreaterThan(data.length / 3);
    expect(n).toBeLessThan(data.length);
    expect(firstDifference(out.subarray(0, n), data.subarray(0, n))).toBe(-1);

    const bomb = deflateBomb();
    const page = new Uint8Array(12288);
    expect(inflateLimited(bomb, 0, bomb.length, page, 0, page.length)).toBe(page.length);
  });

  it('refuses data that are not deflate in the user’s words', () => {
    // Block type 3 does not exist.
    const bad = new Uint8Array([0x78, 0x9c, 0x07, 1, 2, 3, 4, 5, 6, 7, 8]);
    expect(() => inflateLimited(bad, 0, bad.length, new Uint8Array(64), 0, 64)).toThrow(DAMAGED_DATA);
  });
});

const pixel = (rgba: Uint8ClampedArray, x: number, y: number) => Array.from(rgba.subarray((y * 64 + x) * 4, (y * 64 + x) * 4 + 4));

describe('compressed pages through the reader', () => {
  const { width, height } = BOMB_SIZE;
  it.each([5, 8] as const)('draws CMYK strips of compression %i as their uncompressed twin', (compression) => {
    const plain = readTiff(buildTiff([{ width, height, bits: 8, samples: 4, photometric: 5, values: Array.from(cmykGradient()) }]));
    const packed = readTiff(cmykGradientTiff(compression));
    expect(firstDifference(packed.rgba, plain.rgba)).toBe(-1);
    expect(CMYK_GRADIENT_COLOURS.map(([x, y]) => pixel(packed.rgba, x, y))).toEqual(CMYK_GRADIENT_COLOURS.map(([, , rgb]) => [...rgb, 255]));
  });

  it.each([5, 8] as const)('undoes the predictor and reads 16-bit samples of compression %i', (compression) => {
    const [w, h] = [40, 25];
    const values = Array.from({ length: w * h }, (_, i) => (i * 977) % 65536);
    const differences = new Uint8Array(w * h * 2);
    const view = new DataView(differences.buffer);
    values.forEach((v, i) => view.setUint16(i * 2, (v - (i % w === 0 ? 0 : values[i - 1]) + 65536) % 65536, true));
    const tiff = compressedStripsTiff({
      width: w,
      height: h,
      samples: 1,
      bits: 16,
      predictor: 2,
      rowsPerStrip: 8,
      compression,
      strips: packedStrips(differences, w * 2, 8, compression),
    });
    expect(Array.from(readTiffPlanes(tiff)![0])).toEqual(values);
  });

  // A 4 × 4 grey page in two strips of two rows: what a strip's data hold beyond its
  // rows is not unpacked, so it shows neither in the next strip's rows nor lost whole.
  it.each([5, 8, 32773] as const)('keeps each strip of compression %i to its own rows', (compression) => {
    const pack = (bytes: number[]) => {
      if (compression === 5) return lzwEncode(Uint8Array.from(bytes));
      if (compression === 8) return zlibSync(Uint8Array.from(bytes));
      // PackBits as literal runs of up to 128 bytes.
      const runs = Array.from({ length: Math.ceil(bytes.length / 128) }, (_, i) => bytes.slice(i * 128, i * 128 + 128));
      return Uint8Array.from(runs.flatMap((run) => [run.length - 1, ...run]));
    };
    const rows = (tiff: Uint8Array) => {
      const rgba = readTiff(tiff).rgba;
      return [0, 1, 2, 3].map((y) => rgba[y * 16]);
    };
    const page = (first: number[], second: number[]) =>
      compressedStripsTiff({ width: 4, height: 4, samples: 1, rowsPerStrip: 2, compression, strips: [pack(first), pack(second)] });
    const fill = (n: number, v: number) => Array<number>(n).fill(v);
    // The first strip runs on into the second's rows, which hold one row of their own.
    expect(rows(page([...fill(8, 60), ...fill(8, 200)], fill(4, 120)))).toEqual([60, 60, 120, 0]);
    // The last strip runs on past the page.
    expect(rows(page(fill(8, 60), [...fill(8, 120), ...fill(100, 250)]))).toEqual([60, 60, 120, 120]);
  });

  // A 20 × 6 grey page in two tiles of 16 × 16, each packed with 100 bytes more than it holds.
  it.each([5, 8] as const)('keeps each tile of compression %i to its own pixels', (compression) => {
    const values = Array.from({ length: 20 * 6 }, (_, i) => (i * 37) % 256);
    const tiles = [0, 16].map((left) => {
      const tile = new Uint8Array(16 * 16 + 100).fill(250);
      for (let y = 0; y < 16; y++) for (let x = 0; x < 16; x++) tile[y * 16 + x] = y < 6 && left + x < 20 ? values[y * 20 + left + x] : 0;
      return compression === 5 ? lzwEncode(tile) : zlibSync(tile);
    });
    const tiled = readTiff(
      compressedStripsTiff({ width: 20, height: 6, samples: 1, rowsPerStrip: 6, tile: { width: 16, height: 16 }, compression, strips: tiles }),
    );
    expect(Array.from({ length: 120 }, (_, i) => tiled.rgba[i * 4])).toEqual(values);
  });

  it.each([
    { name: 'a megabyte of LZW', compression: 5 as const, data: lzwBomb },
    { name: '3 MB of deflate', compression: 8 as const, data: deflateBomb },
  ])('draws a CMYK page whose $name would unpack to gigabytes from the bytes its rows hold', ({ compression, data }) => {
    const picture = readTiff(compressedStripsTiff({ ...BOMB_SIZE, samples: 4, rowsPerStrip: height, compression, strips: [data()] }));
    expect(picture).toMatchObject({ width, height });
    // Zeros: no ink, white.
    expect(picture.rgba.every((v, i) => i % 4 === 3 || v === 255)).toBe(true);
  });
});
