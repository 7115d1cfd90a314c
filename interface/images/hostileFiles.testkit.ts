// Small hostile picture files, each built from what it declares: a few hundred bytes that
// once kept a reader walking for ever, made it hold gigabytes, or got a blank picture stored.

import { zlibSync } from 'fflate';
import { buildTiff, greyPage, lzwEncode } from './tiffFixtures.testkit';

const ramp = (n: number, scale = 1) => Array.from({ length: n }, (_, i) => i * scale);

/** A classic TIFF of one 4 × 4 page whose directory names itself as the next one. */
export function selfLoopTiff(): Uint8Array {
  const bytes = new Uint8Array(buildTiff([greyPage(4, 4, 8, ramp(16, 16))]));
  const view = new DataView(bytes.buffer);
  const ifd = view.getUint32(4, true);
  view.setUint32(ifd + 2 + view.getUint16(ifd, true) * 12, ifd, true);
  return bytes;
}

/**
 * Version 43 in the header of a classic layout: one directory of `tags` tags of `values`
 * SHORT values each, all pointing at one shared block.
 */
export function tagBombVersion43(tags = 20000, values = 10000): Uint8Array {
  const blockAt = 8 + 2 + tags * 12 + 4;
  const view = new DataView(new ArrayBuffer(blockAt + values * 2));
  view.setUint16(0, 0x4949);
  view.setUint16(2, 43, true);
  view.setUint32(4, 8, true);
  view.setUint16(8, tags, true);
  for (let i = 0; i < tags; i++) {
    const entry = 10 + i * 12;
    view.setUint16(entry, 30000 + i, true);
    view.setUint16(entry + 2, 3, true);
    view.setUint32(entry + 4, values, true);
    view.setUint32(entry + 8, blockAt, true);
  }
  return new Uint8Array(view.buffer);
}

type Entry = [tag: number, type: number, count: number, value: number];

/** The grey levels of subIfdFan's page, row by row. */
export const FAN_PAGE_LEVELS = [0, 80, 160, 240];

/**
 * A 2 × 2 page whose SubIFDs tag points `fan` times at one sub-directory, which points
 * `fan` times at another: fan² directories to read from a few kilobytes.
 */
export function subIfdFan(fan = 1000): Uint8Array {
  const page: Entry[] = [
    [256, 4, 1, 2],
    [257, 4, 1, 2],
    [258, 3, 1, 8],
    [259, 3, 1, 1],
    [262, 3, 1, 1],
    [273, 4, 1, 0],
    [277, 3, 1, 1],
    [278, 4, 1, 2],
    [279, 4, 1, 4],
    [330, 4, fan, 0],
  ];
  const ifd0 = 8;
  const ifd1 = ifd0 + 2 + page.length * 12 + 4;
  const ifd2 = ifd1 + 2 + 12 + 4;
  const listA = ifd2 + 2 + 12 + 4;
  const listB = listA + fan * 4;
  const data = listB + fan * 4;
  const view = new DataView(new ArrayBuffer(data + 4));
  view.setUint16(0, 0x4949);
  view.setUint16(2, 42, true);
  view.setUint32(4, ifd0, true);
  const directory = (at: number, entries: Entry[]) => {
    view.setUint16(at, entries.length, true);
    entries.forEach(([tag, type, count, value], i) => {
      const entry = at + 2 + i * 12;
      view.setUint16(entry, tag, true);
      view.setUint16(entry + 2, type, true);
      view.setUint32(entry + 4, count, true);
      if (type === 3) view.setUint16(entry + 8, value, true);
      else view.setUint32(entry + 8, value, true);
    });
  };
  page[5][3] = data;
  page[9][3] = listA;
  directory(ifd0, page);
  directory(ifd1, [[330, 4, fan, listB]]);
  directory(ifd2, [[256, 4, 1, 1]]);
  for (let i = 0; i < fan; i++) {
    view.setUint32(listA + i * 4, ifd1, true);
    view.setUint32(listB + i * 4, ifd2, true);
  }
  FAN_PAGE_LEVELS.forEach((level, i) => view.setUint8(data + i, level));
  return new Uint8Array(view.buffer);
}

/** A BigTIFF header and first directory declaring an 8-bit grey picture of `width` × `height`, and no pixel. */
export function bigTiffDeclaring(width: number, height: number): Uint8Array {
  const entries: [tag: number, type: number, value: number][] = [
    [256, 4, width],
    [257, 4, height],
    [258, 3, 8],
    [259, 3, 1],
    [262, 3, 1],
    [273, 16, 0],
    [277, 3, 1],
    [278, 4, height],
    [279, 16, width * height],
  ];
  const ifd = 16;
  const view = new DataView(new ArrayBuffer(ifd + 8 + entries.length * 20 + 8));
  view.setUint16(0, 0x4949);
  view.setUint16(2, 43, true);
  view.setUint16(4, 8, true);
  view.setBigUint64(8, BigInt(ifd), true);
  view.setBigUint64(ifd, BigInt(entries.length), true);
  entries.forEach(([tag, type, value], i) => {
    const entry = ifd + 8 + i * 20;
    view.setUint16(entry, tag, true);
    view.setUint16(entry + 2, type, true);
    view.setBigUint64(entry + 4, 1n, true);
    if (type === 3) view.setUint16(entry + 12, value, true);
    else if (type === 4) view.setUint32(entry + 12, value, true);
    else view.setBigUint64(entry + 12, BigInt(value), true);
  });
  return new Uint8Array(view.buffer);
}

/**
 * A JPEG's headers declaring a picture of `width` × `height` (colour 4:2:0, or grey), a
 * first scan of a few bytes, and its end: progressive by default, or baseline with its
 * first scan holding `firstScan` of the components.
 */
export function jpegHeadersDeclaring(
  width: number,
  height: number,
  options: { progressive?: boolean; grey?: boolean; firstScan?: number } = {},
): Uint8Array {
  const { progressive = true, grey = false } = options;
  const firstScan = options.firstScan ?? (grey ? 1 : 3);
  const segment = (marker: number, body: number[]) => [0xff, marker, (body.length + 2) >> 8, (body.length + 2) & 255, ...body];
  // The luminance DC table of the standard's annex K.
  const dcCounts = [0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0];
  const components = grey
    ? [[1, 0x11, 0]]
    : [
        [1, 0x22, 0],
        [2, 0x11, 0],
        [3, 0x11, 0],
      ];
  return new Uint8Array([
    0xff,
    0xd8,
    ...segment(0xe0, [0x4a, 0x46, 0x49, 0x46, 0, 1, 1, 0, 0, 1, 0, 1, 0, 0]),
    ...segment(0xdb, [0, ...Array<number>(64).fill(1)]),
    ...segment(progressive ? 0xc2 : 0xc0, [8, height >> 8, height & 255, width >> 8, width & 255, components.length, ...components.flat()]),
    ...segment(0xc4, [0, ...dcCounts, ...ramp(12)]),
    ...segment(0xda, [firstScan, ...components.slice(0, firstScan).flatMap(([id]) => [id, 0]), 0, progressive ? 0 : 63, 0]),
    ...Array<number>(16).fill(0),
    0xff,
    0xd9,
  ]);
}

/** A progressive colour JPEG's headers declaring `width` × `height`, as jpegHeadersDeclaring writes them. */
export function progressiveJpegDeclaring(width: number, height: number): Uint8Array {
  return jpegHeadersDeclaring(width, height);
}

function crc32(bytes: number[]): number {
  let crc = 0xffffffff;
  for (const b of bytes) {
    crc ^= b;
    for (let k = 0; k < 8; k++) crc = crc & 1 ? (crc >>> 1) ^ 0xedb88320 : crc >>> 1;
  }
  return (crc ^ 0xffffffff) >>> 0;
}

const be32 = (v: number) => [v >>> 24, (v >>> 16) & 255, (v >>> 8) & 255, v & 255];

/**
 * 49 bytes: a PNG signature, the header of a 64 × 64 8-bit grey picture, then a zTXt
 * chunk whose length says 2 GiB, and the file ends eight bytes into it.
 */
export function pngWithHugeChunk(): Uint8Array {
  const header = [0x49, 0x48, 0x44, 0x52, ...be32(64), ...be32(64), 8, 0, 0, 0, 0];
  const text = [...'Comment'].map((c) => c.charCodeAt(0));
  return new Uint8Array([
    0x89,
    0x50,
    0x4e,
    0x47,
    0x0d,
    0x0a,
    0x1a,
    0x0a,
    ...be32(13),
    ...header,
    ...be32(crc32(header)),
    ...be32(0x7fffffff),
    0x7a,
    0x54,
    0x58,
    0x74,
    ...text,
    0,
  ]);
}

/** The grey levels of a 61 × 37 gradient of `bits`-bit samples: the top row white, the bottom one black. */
export function gradientValues(bits: number, width = 61, height = 37): number[] {
  const top = 2 ** bits - 1;
  return Array.from({ length: width * height }, (_, i) => Math.round((top * (height - 1 - Math.floor(i / width))) / (height - 1)));
}

/** A 61 × 37 grey gradient TIFF of 12-bit samples, as a camera (or ImageMagick's `gradient:`) writes one. */
export function twelveBitGradientTiff(): Uint8Array {
  return new Uint8Array(buildTiff([greyPage(61, 37, 12, gradientValues(12))]));
}

export interface Tag {
  tag: number;
  /** 3 SHORT or 4 LONG. */
  type: 3 | 4;
  values: number[];
}

/**
 * A classic little-endian TIFF of one directory with `tags` (in tag order), their longer
 * lists after it, and `data` at the end; `tags` is given where the data starts.
 */
export function tiffWithTags(tags: (dataAt: number) => Tag[], data: Uint8Array): Uint8Array {
  const count = tags(0).length;
  const lists = tags(0).reduce((n, t) => n + (t.values.length * (t.type === 3 ? 2 : 4) > 4 ? t.values.length * 4 : 0), 0);
  const dataAt = 8 + 2 + count * 12 + 4 + lists;
  const view = new DataView(new ArrayBuffer(dataAt + data.length));
  view.setUint16(0, 0x4949);
  view.setUint16(2, 42, true);
  view.setUint32(4, 8, true);
  view.setUint16(8, count, true);
  let listAt = 8 + 2 + count * 12 + 4;
  tags(dataAt).forEach(({ tag, type, values }, i) => {
    const entry = 10 + i * 12;
    const size = type === 3 ? 2 : 4;
    view.setUint16(entry, tag, true);
    view.setUint16(entry + 2, type, true);
    view.setUint32(entry + 4, values.length, true);
    const inline = values.length * size <= 4;
    const at = inline ? entry + 8 : listAt;
    if (!inline) view.setUint32(entry + 8, listAt, true);
    values.forEach((v, j) => (type === 3 ? view.setUint16(at + j * 2, v, true) : view.setUint32(at + j * 4, v, true)));
    if (!inline) listAt += values.length * 4;
  });
  new Uint8Array(view.buffer).set(data, dataAt);
  return new Uint8Array(view.buffer);
}

export interface StripsPage {
  width: number;
  height: number;
  /** Samples a pixel: 1 grey (black is zero), 4 CMYK. */
  samples: 1 | 4;
  /** 8 unless given. */
  bits?: 8 | 16;
  /** 2: each sample stored as its difference from the one before it in the row. */
  predictor?: 2;
  rowsPerStrip: number;
  /** Tiles of this size in place of strips; `strips` then holds the tiles, row by row. */
  tile?: { width: number; height: number };
  /** 5 LZW, 8 deflate, 32773 PackBits. */
  compression: 5 | 8 | 32773;
  /** Each strip's data as the file holds them; one array given for several strips is stored once, for all of them. */
  strips: Uint8Array[];
}

/** A little-endian page of grey or CMYK samples in compressed strips. */
export function compressedStripsTiff({
  width,
  height,
  samples,
  bits = 8,
  predictor,
  rowsPerStrip,
  tile,
  compression,
  strips,
}: StripsPage): Uint8Array {
  const stored = new Map<Uint8Array, number>();
  let size = 0;
  for (const strip of strips) {
    if (stored.has(strip)) continue;
    stored.set(strip, size);
    size += strip.length;
  }
  const data = new Uint8Array(size);
  for (const [strip, at] of stored) data.set(strip, at);
  const starts = strips.map((strip) => stored.get(strip)!);
  return tiffWithTags(
    (dataAt) => [
      { tag: 256, type: 4, values: [width] },
      { tag: 257, type: 4, values: [height] },
      { tag: 258, type: 3, values: Array<number>(samples).fill(bits) },
      { tag: 259, type: 3, values: [compression] },
      { tag: 262, type: 3, values: [samples === 4 ? 5 : 1] },
      ...(tile === undefined
        ? [
            { tag: 273, type: 4 as const, values: starts.map((s) => dataAt + s) },
            { tag: 277, type: 3 as const, values: [samples] },
            { tag: 278, type: 4 as const, values: [rowsPerStrip] },
            { tag: 279, type: 4 as const, values: strips.map((s) => s.length) },
          ]
        : [{ tag: 277, type: 3 as const, values: [samples] }]),
      ...(predictor !== undefined ? [{ tag: 317, type: 3 as const, values: [predictor] }] : []),
      ...(tile === undefined
        ? []
        : [
            { tag: 322, type: 4 as const, values: [tile.width] },
            { tag: 323, type: 4 as const, values: [tile.height] },
            { tag: 324, type: 4 as const, values: starts.map((s) => dataAt + s) },
            { tag: 325, type: 4 as const, values: strips.map((s) => s.length) },
          ]),
    ],
    data,
  );
}

/** The size of the CMYK pages below. The bombs' samples unpack to 0, which draws white. */
export const BOMB_SIZE = { width: 64, height: 48 };

/** The CMYK samples of a red-to-blue gradient, darker downwards, pixel by pixel. */
function cmykGradient(): Uint8Array {
  const { width, height } = BOMB_SIZE;
  const out = new Uint8Array(width * height * 4);
  for (let i = 0; i < width * height; i++) {
    const t = Math.round(((i % width) * 255) / (width - 1));
    out.set([t, 255, 255 - t, Math.floor(i / width) * 2], i * 4);
  }
  return out;
}

/** Where cmykGradient draws red, blue, a darker red and a darker blue (the last pixel): [x, y, [r, g, b]]. */
export const CMYK_GRADIENT_COLOURS: [number, number, [number, number, number]][] = [
  [0, 0, [255, 0, 0]],
  [63, 0, [0, 0, 255]],
  [0, 47, [161, 0, 0]],
  [63, 47, [0, 0, 161]],
];

/** `samples` cut into strips of `rows` rows of `rowBytes` bytes, each LZW (5) or zlib (8). */
function packedStrips(samples: Uint8Array, rowBytes: number, rows: number, compression: 5 | 8): Uint8Array[] {
  const out: Uint8Array[] = [];
  for (let at = 0; at < samples.length; at += rows * rowBytes) {
    const strip = samples.subarray(at, at + rows * rowBytes);
    out.push(compression === 5 ? lzwEncode(strip) : zlibSync(strip));
  }
  return out;
}

/** cmykGradient in strips of 5 rows, as ImageMagick writes one with `-compress zip` or `lzw`. */
export function cmykGradientTiff(compression: 5 | 8): Uint8Array {
  const { width, height } = BOMB_SIZE;
  return compressedStripsTiff({
    width,
    height,
    samples: 4,
    rowsPerStrip: 5,
    compression,
    strips: packedStrips(cmykGradient(), width * 4, 5, compression),
  });
}

/**
 * LZW of `bytes` bytes that builds its table's longest entry, of 3839 zeros, then
 * names it again and again: some 2.7 GB from a megabyte, and no end code.
 */
export function lzwBomb(bytes = 1 << 20): Uint8Array {
  const setup: number[] = [];
  let bit = 0;
  const write = (value: number, width: number) => {
    for (let b = width - 1; b >= 0; b--, bit++) {
      if (bit % 8 === 0) setup.push(0);
      if ((value >> b) & 1) setup[setup.length - 1] |= 0x80 >> (bit % 8);
    }
  };
  let width = 9;
  write(256, width);
  write(0, width);
  // Each code names the entry it makes: the previous one and one zero more.
  for (let code = 258; code < 4096; code++) {
    write(code, width);
    if (code + 2 === 1 << width && width < 12) width += 1;
  }
  // From here every 12 bits are all ones: code 4095, the longest entry.
  if (bit % 8 !== 0) setup[setup.length - 1] |= 0xff >> (bit % 8);
  const out = new Uint8Array(bytes).fill(0xff);
  out.set(setup);
  return out;
}

/**
 * A zlib stream of `bytes` bytes that inflates to about 1032 times as much: one block
 * whose codes give a match of 258 bytes and its distance of 1 a bit each, so each zero
 * byte of the body is four matches.
 */
export function deflateBomb(bytes = 3 << 20): Uint8Array {
  const out = new Uint8Array(bytes);
  out[0] = 0x78;
  out[1] = 0x9c;
  let bit = 16;
  const put = (value: number, width: number) => {
    for (let b = 0; b < width; b++, bit++) if ((value >> b) & 1) out[bit >> 3] |= 1 << (bit & 7);
  };
  // Huffman codes go in from their first bit.
  const code = (value: number, width: number) => {
    for (let b = width - 1; b >= 0; b--) put((value >> b) & 1, 1);
  };
  put(1, 1); // the last block
  put(2, 2); // its own codes
  put(286 - 257, 5);
  put(1 - 1, 5);
  put(18 - 4, 4);
  // Lengths of the code-length codes, in the format's order 16 17 18 0 8 7 9 6 10 5 11 4 12 3 13 2 14 1:
  // 18 (a run of zeros) one bit, 2 and 1 two bits.
  [0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2].forEach((n) => put(n, 3));
  const [run, one, two] = [() => code(0, 1), () => code(2, 2), () => code(3, 2)];
  // Literal 0 two bits; 1 to 255 none; end of block two bits; lengths 257 to 284 none; 285 (258 bytes) one bit.
  two();
  run();
  put(138 - 11, 7);
  run();
  put(117 - 11, 7);
  two();
  run();
  put(28 - 11, 7);
  one();
  // The one distance code, distance 1, one bit.
  one();
  // Codes: 285 is 0, literal 0 is 10, end of block 11; the distance is 0.
  code(2, 2);
  // Every zero bit pair from here on is a match of 258 bytes, up to the end of block in
  // the last byte before the check.
  const start = bit;
  const end = (bytes - 5) * 8 + 6;
  bit = end - ((end - start) % 2);
  const inflated = 1 + ((bit - start) / 2) * 258;
  code(3, 2);
  // Adler-32 of that many zeros.
  new DataView(out.buffer).setUint32(bytes - 4, ((inflated % 65521) << 16) | 1);
  return out;
}
