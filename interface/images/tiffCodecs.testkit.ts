// JPEG strips and bilevel pictures for tests, written at test time: a flat grey JPEG (or
// one whose frame says more than its scan holds), and a picture with runs of every kind.

import { tiffWithTags, type Tag } from './hostileFiles.testkit';

const segment = (marker: number, body: number[]) => [0xff, marker, (body.length + 2) >> 8, (body.length + 2) & 255, ...body];

export interface GreyJpeg {
  width: number;
  height: number;
  /** The frame's components, [id, sampling, table]; one grey component unless given. */
  components?: [number, number, number][];
  /** The components the scan names, by id: the frame's unless given. */
  scanIds?: number[];
  /** Zero bytes the scan holds beyond its blocks': a frame's worth of data for a large one. */
  scanBytes?: number;
}

/**
 * A baseline JPEG, every pixel 128: tables of one one-bit code each (a DC difference of
 * 0, the end of a block), so each block is two zero bits.
 */
export function greyJpeg({ width, height, components = [[1, 0x11, 0]], scanIds, scanBytes }: GreyJpeg): Uint8Array {
  const named = scanIds ?? components.map(([id]) => id);
  const blocks = Math.ceil(width / 8) * Math.ceil(height / 8) * components.length;
  const bytes = scanBytes ?? Math.ceil((blocks * 2) / 8);
  const scan = new Uint8Array(bytes);
  const used = blocks * 2;
  // The bits after the last block's are ones, as an encoder pads them.
  if (used % 8 !== 0 && used >> 3 < bytes) scan[used >> 3] = 0xff >> (used % 8);
  const oneCode = [1, ...Array<number>(15).fill(0), 0];
  return new Uint8Array([
    0xff,
    0xd8,
    ...segment(0xdb, [0, ...Array<number>(64).fill(1)]),
    ...segment(0xc0, [8, height >> 8, height & 255, width >> 8, width & 255, components.length, ...components.flat()]),
    ...segment(0xc4, [0x00, ...oneCode]),
    ...segment(0xc4, [0x10, ...oneCode]),
    ...segment(0xda, [named.length, ...named.flatMap((id) => [id, 0]), 0, 63, 0]),
    ...scan,
    0xff,
    0xd9,
  ]);
}

export interface CodedPage {
  width: number;
  height: number;
  /** 1 bilevel (white is zero, as fax writers store it) or 8 grey. */
  bits: 1 | 8;
  /** 1 none; 2, 3 and 4 fax; 6 old-style and 7 JPEG. */
  compression: 1 | 2 | 3 | 4 | 6 | 7;
  /** White is zero for 1 bit, black is zero for 8 unless given (34892 marks DNG's lossless JPEG). */
  photometric?: number;
  rowsPerStrip?: number;
  strips: Uint8Array[];
  /** Leaves StripByteCounts out. */
  omitCounts?: boolean;
  /** T4Options: bit 0 two-dimensional rows. */
  t4Options?: number;
  fillOrder?: 1 | 2;
  /** Writes ImageWidth twice, this value first (libtiff keeps the first). */
  widthFirstSaid?: number;
}

/** A little-endian page of one sample a pixel in coded strips. */
export function codedTiff(page: CodedPage): Uint8Array {
  const { width, height, bits, compression, strips } = page;
  const starts: number[] = [];
  let size = 0;
  for (const strip of strips) {
    starts.push(size);
    size += strip.length;
  }
  const data = new Uint8Array(size);
  strips.forEach((strip, i) => data.set(strip, starts[i]));
  return tiffWithTags(
    (dataAt): Tag[] => [
      ...(page.widthFirstSaid !== undefined ? [{ tag: 256, type: 4 as const, values: [page.widthFirstSaid] }] : []),
      { tag: 256, type: 4, values: [width] },
      { tag: 257, type: 4, values: [height] },
      { tag: 258, type: 3, values: [bits] },
      { tag: 259, type: 3, values: [compression] },
      { tag: 262, type: 3, values: [page.photometric ?? (bits === 1 ? 0 : 1)] },
      ...(page.fillOrder !== undefined ? [{ tag: 266, type: 3 as const, values: [page.fillOrder] }] : []),
      { tag: 273, type: 4, values: starts.map((s) => dataAt + s) },
      { tag: 277, type: 3, values: [1] },
      { tag: 278, type: 4, values: [page.rowsPerStrip ?? height] },
      ...(page.omitCounts === true ? [] : [{ tag: 279, type: 4 as const, values: strips.map((s) => s.length) }]),
      ...(page.t4Options !== undefined ? [{ tag: 292, type: 4 as const, values: [page.t4Options] }] : []),
    ],
    data,
  );
}

/** A picture of rows of pixels, 1 black. */
export type Bilevel = Uint8Array[];

/** A bilevel picture with runs of every kind: a disc, bars, a diagonal, single pixels, runs longer than 64 and 2560. */
export function faxPicture(width: number, height: number): Bilevel {
  return Array.from({ length: height }, (_, y) =>
    Uint8Array.from({ length: width }, (_, x) => {
      const disc = (x - width / 2) ** 2 + (y - height / 2) ** 2 < (height / 3) ** 2;
      const bar = x % 97 < 5;
      const diagonal = Math.abs(x - y * 3) < 2;
      const dots = (x * 7 + y * 13) % 101 === 0;
      return disc || bar || diagonal || dots ? 1 : 0;
    }),
  );
}

/** `rows` packed a bit a pixel, the first in the high bit, each row from a byte. */
export function packRows(rows: Bilevel): Uint8Array {
  const rowBytes = Math.ceil((rows[0]?.length ?? 0) / 8);
  const out = new Uint8Array(rowBytes * rows.length);
  rows.forEach((row, y) => row.forEach((v, x) => (out[y * rowBytes + (x >> 3)] |= v << (7 - (x & 7)))));
  return out;
}
