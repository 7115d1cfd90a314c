// JPEG and fax strips for tests, written at test time: a flat grey JPEG (or one whose
// frame says more than its scan holds), and a bilevel picture coded by each fax scheme.

import * as UTIF from 'utif2';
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
  /** 2, 3 and 4 fax; 6 old-style and 7 JPEG. */
  compression: 2 | 3 | 4 | 6 | 7;
  /** White is zero for 1 bit, black is zero for 8 unless given (34892 marks DNG's lossless JPEG). */
  photometric?: number;
  rowsPerStrip?: number;
  strips: Uint8Array[];
  /** Leaves StripByteCounts out. */
  omitCounts?: boolean;
  /** T4Options: bit 0 two-dimensional rows. */
  t4Options?: number;
  fillOrder?: 1 | 2;
  /**
   * Writes ImageWidth twice, this value first: the native reader keeps the first and the
   * page's the last, so the native import leaves the file to the page whatever it holds.
   */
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

/** Bits written high first, or low first within each byte. */
class BitWriter {
  readonly bytes: number[] = [];
  private bit = 0;

  constructor(private readonly lowFirst = false) {}

  put(code: string): void {
    for (const c of code) {
      if (this.bit % 8 === 0) this.bytes.push(0);
      if (c === '1') this.bytes[this.bytes.length - 1] |= this.lowFirst ? 1 << (this.bit % 8) : 0x80 >> (this.bit % 8);
      this.bit += 1;
    }
  }

  align(): void {
    this.bit = Math.ceil(this.bit / 8) * 8;
  }

  done(): Uint8Array {
    return Uint8Array.from(this.bytes);
  }
}

// utif2's tables, code text by run, as the writer looks them up.
const codesByRun = (UTIF.decode as unknown as { _lens: Record<string, number>[] })._lens.map((lens) => {
  const out = new Map<number, string>();
  for (const [code, run] of Object.entries(lens)) out.set(run, code);
  return out;
});

function putRun(w: BitWriter, colour: number, run: number): void {
  const codes = codesByRun[colour];
  while (run >= 2560 + 64) {
    w.put(codes.get(2560)!);
    run -= 2560;
  }
  if (run >= 64) {
    w.put(codes.get(run - (run % 64))!);
    run %= 64;
  }
  w.put(codes.get(run)!);
}

/** Where colour changes along a row, white to black first; then the width, twice. */
function changes(row: Uint8Array): number[] {
  const out: number[] = [];
  let colour = 0;
  for (let x = 0; x < row.length; x++) {
    if (row[x] !== colour) {
      out.push(x);
      colour = row[x];
    }
  }
  return [...out, row.length, row.length, row.length];
}

function put1d(w: BitWriter, row: Uint8Array): void {
  let colour = 0;
  let a0 = 0;
  for (const at of changes(row)) {
    putRun(w, colour, at - a0);
    a0 = at;
    colour ^= 1;
    if (a0 >= row.length) break;
  }
}

const VERTICAL: Record<number, string> = { [-3]: '0000010', [-2]: '000010', [-1]: '010', 0: '1', 1: '011', 2: '000011', 3: '0000011' };

/** A row coded from the one above it: pass, vertical and horizontal modes, as T.4 chooses them. */
function put2d(w: BitWriter, row: Uint8Array, above: Uint8Array): void {
  const width = row.length;
  const cur = changes(row);
  const ref = changes(above);
  let a0 = -1;
  let colour = 0;
  while (a0 < width) {
    const nextChange = (list: number[], after: number, parity: number) => {
      let k = list.findIndex((x) => x > after);
      if ((k & 1) !== parity) k += 1;
      return k;
    };
    const i = nextChange(cur, a0, colour);
    const [a1, a2] = [cur[i], cur[i + 1]];
    const k = nextChange(ref, a0, colour);
    const [b1, b2] = [ref[k], ref[k + 1]];
    if (b2 < a1) {
      w.put('0001');
      a0 = b2;
    } else if (Math.abs(a1 - b1) <= 3) {
      w.put(VERTICAL[a1 - b1]);
      a0 = a1;
      colour ^= 1;
    } else {
      w.put('001');
      putRun(w, colour, a1 - Math.max(a0, 0));
      putRun(w, colour ^ 1, a2 - a1);
      a0 = a2;
    }
  }
}

const EOL = '000000000001';

/**
 * `rows` coded as TIFF compression 2 (rows of runs, each from a byte), 3 (an end of line
 * before each row; with `twoDimensional` every other row from the one above) or 4.
 */
export function faxEncode(rows: Bilevel, coding: 2 | 3 | 4, options: { twoDimensional?: boolean; lowBitFirst?: boolean } = {}): Uint8Array {
  const w = new BitWriter(options.lowBitFirst);
  let above: Uint8Array = new Uint8Array(rows[0]?.length ?? 0);
  rows.forEach((row, y) => {
    if (coding === 2) {
      put1d(w, row);
      w.align();
    } else if (coding === 3) {
      const twoD = options.twoDimensional === true && y % 2 === 1;
      w.put(EOL);
      if (options.twoDimensional === true) w.put(twoD ? '0' : '1');
      if (twoD) put2d(w, row, above);
      else put1d(w, row);
    } else {
      put2d(w, row, above);
    }
    above = row;
  });
  if (coding === 4) w.put(EOL + EOL);
  return w.done();
}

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
