// Bilevel fax strips (CCITT modified Huffman, Group 3 and Group 4) decoded row by row
// within the rows their tags give them. utif2's decoders read the whole strip a bit at a
// time into a growing text of bits: a strip of zeros, which no code matches, makes that
// text as long as the strip and takes minutes; runs longer than the row grow its lines
// without end. Here a strip yields at most its rows, a code is at most 13 bits, and data
// no code reads are refused. The runs' codes are utif2's own tables.

import * as UTIF from 'utif2';
import { interfaceError } from '../ground/errors';

export const FAX_DAMAGED = 'El archivo TIFF está dañado: sus datos CCITT (fax) no se pueden leer';

/** Compression 2 (modified Huffman, rows byte-aligned), 3 (Group 3, T.4) or 4 (Group 4, T.6). */
export type FaxCoding = 2 | 3 | 4;

const LONGEST_CODE = 13;

/** Run lengths of white (0) and black (1) by their code, `(1 << bits) | code`; -1 where none. */
let runTables: [Int16Array, Int16Array] | undefined;

function runs(): [Int16Array, Int16Array] {
  if (runTables === undefined) {
    const lens = (UTIF.decode as unknown as { _lens: [Record<string, number>, Record<string, number>] })._lens;
    const table = (codes: Record<string, number>): Int16Array => {
      const out = new Int16Array(1 << (LONGEST_CODE + 1)).fill(-1);
      for (const [code, run] of Object.entries(codes)) out[(1 << code.length) | parseInt(code, 2)] = run;
      return out;
    };
    runTables = [table(lens[0]), table(lens[1])];
  }
  return runTables;
}

class Bits {
  at: number;
  private readonly end: number;

  constructor(
    private readonly data: Uint8Array,
    from: number,
    length: number,
    private readonly lowFirst: boolean,
  ) {
    // A strip without a place or a count in the file holds nothing.
    const start = Number.isInteger(from) && from >= 0 ? Math.min(from, data.length) : data.length;
    this.at = start * 8;
    this.end = Number.isFinite(length) && length > 0 ? Math.min(start + length, data.length) * 8 : this.at;
  }

  /** The next bit, or -1 past the strip's end. */
  next(): number {
    if (this.at >= this.end) return -1;
    const byte = this.data[this.at >>> 3];
    const bit = this.lowFirst ? (byte >>> (this.at & 7)) & 1 : (byte >>> (7 - (this.at & 7))) & 1;
    this.at += 1;
    return bit;
  }
}

// Apart from every run (0 or more) and every mode (-3 to 3, PASS, HORIZONTAL).
const END = -100;
const DAMAGED = -101;
// Two-dimensional modes; vertical ones are the offset of a1 from b1.
const PASS = 10;
const HORIZONTAL = 11;

function damaged(): Error {
  return interfaceError(FAX_DAMAGED);
}

/** A run of `colour`: make-up codes and the terminating one summed; END or DAMAGED. */
function readRun(bits: Bits, colour: number): number {
  const table = runs()[colour];
  let total = 0;
  for (;;) {
    let code = 1;
    let run = -1;
    for (let n = 0; n < LONGEST_CODE && run < 0; n++) {
      const bit = bits.next();
      if (bit < 0) return END;
      code = (code << 1) | bit;
      run = table[code];
    }
    if (run < 0) return DAMAGED;
    total += run;
    if (run < 64) return total;
  }
}

/** A two-dimensional mode: a vertical offset (-3..3), PASS or HORIZONTAL; END at the end of the data or an end-of-line code. */
function readMode(bits: Bits): number {
  // 1 V0; 011 VR1; 010 VL1; 001 H; 0001 P; 000011 VR2; 000010 VL2; 0000011 VR3; 0000010 VL3.
  let zeros = 0;
  let bit = bits.next();
  while (bit === 0 && zeros < 6) {
    zeros += 1;
    bit = bits.next();
  }
  if (bit < 0) return END;
  if (zeros === 0) return 0;
  if (zeros === 1) {
    const sign = bits.next();
    return sign < 0 ? END : sign === 1 ? 1 : -1;
  }
  if (zeros === 2) return HORIZONTAL;
  if (zeros === 3) return PASS;
  if (zeros === 4 || zeros === 5) {
    const sign = bits.next();
    return sign < 0 ? END : (zeros - 2) * (sign === 1 ? 1 : -1);
  }
  // Six zeros or more: an end of line (eleven zeros and a one) ends the data; anything else is not read.
  while (bit === 0) {
    zeros += 1;
    bit = bits.next();
  }
  return zeros >= 11 && bit === 1 ? END : DAMAGED;
}

/**
 * Skips a Group 3 end of line, with the zeros that may fill before it, where one comes;
 * answers whether one did. Data that are zeros to their end hold no more rows.
 */
function skipEndOfLine(bits: Bits): boolean {
  const mark = bits.at;
  let zeros = 0;
  let bit = bits.next();
  while (bit === 0) {
    zeros += 1;
    bit = bits.next();
  }
  if (bit === 1 && zeros >= 11) return true;
  // Zeros to the end stay read: the row after them finds the end of the data.
  if (bit >= 0) bits.at = mark;
  return false;
}

/**
 * A row's colour changes, white to black first, and where a run ends; a change back at
 * the place of the last one leaves a run of nothing, so both go.
 */
class Changes {
  readonly at: Int32Array;
  count = 0;

  constructor(width: number) {
    this.at = new Int32Array(width + 8);
  }

  push(position: number): void {
    if (this.count > 0 && this.at[this.count - 1] === position) this.count -= 1;
    else this.at[this.count++] = position;
  }

  /** Ends the list with the row's width, where every search for a change stops. */
  close(width: number): void {
    for (let i = 0; i < 3; i++) this.at[this.count + i] = width;
  }
}

/** A row from one-dimensional runs; false at the end of the data. */
function decodeRow1d(bits: Bits, width: number, row: Changes): boolean {
  row.count = 0;
  let a0 = 0;
  let colour = 0;
  while (a0 < width) {
    const run = readRun(bits, colour);
    if (run === END) return false;
    if (run === DAMAGED) throw damaged();
    a0 = Math.min(width, a0 + run);
    row.push(a0);
    colour ^= 1;
  }
  return true;
}

/** A row coded from the row above it, `ref`; false at the end of the data. */
function decodeRow2d(bits: Bits, width: number, ref: Changes, row: Changes): boolean {
  row.count = 0;
  let a0 = -1;
  let colour = 0;
  let m = 0;
  while (a0 < width) {
    // b1: the first change above, right of a0, to the colour opposite a0's; b2 the one after it.
    while (ref.at[m] <= a0 && m < ref.count) m += 1;
    const k = (m & 1) === colour ? m : m + 1;
    const [b1, b2] = [ref.at[k], ref.at[k + 1]];
    const mode = readMode(bits);
    if (mode === END) return false;
    if (mode === DAMAGED) throw damaged();
    const start = Math.max(a0, 0);
    if (mode === PASS) {
      a0 = b2;
    } else if (mode === HORIZONTAL) {
      const first = readRun(bits, colour);
      const second = first < 0 ? first : readRun(bits, colour ^ 1);
      if (first === END || second === END) return false;
      if (first === DAMAGED || second === DAMAGED) throw damaged();
      const a1 = Math.min(width, start + first);
      a0 = Math.min(width, a1 + second);
      row.push(a1);
      row.push(a0);
    } else {
      const a1 = b1 + mode;
      if (a1 < start || a1 > width) throw damaged();
      row.push(a1);
      a0 = a1;
      colour ^= 1;
    }
  }
  return true;
}

/** Writes a row's black runs as set bits, the first pixel in the high bit. */
function writeRow(row: Changes, width: number, out: Uint8Array, at: number): void {
  out.fill(0, at, at + Math.ceil(width / 8));
  for (let i = 0; i + 1 <= row.count; i += 2) {
    const end = Math.min(width, i + 1 < row.count ? row.at[i + 1] : width);
    for (let x = row.at[i]; x < end; x++) out[at + (x >>> 3)] |= 0x80 >>> (x & 7);
  }
}

/**
 * Fax-coded `data[from, from + length)` into at most `rows` rows of `width` pixels at
 * `out[at..]`, a bit each (black 1), each row starting on a byte; answers the rows
 * decoded. Data that end early keep the rows before; codes that are none are refused.
 */
export function decodeFax(
  data: Uint8Array,
  from: number,
  length: number,
  out: Uint8Array,
  at: number,
  width: number,
  rows: number,
  coding: FaxCoding,
  options: { lowBitFirst?: boolean; twoDimensional?: boolean } = {},
): number {
  const rowBytes = Math.ceil(width / 8);
  if (!(width >= 1 && rowBytes >= 1)) return 0;
  const limit = Math.max(0, Math.min(rows, Math.floor((out.length - at) / rowBytes)));
  const bits = new Bits(data, from, length, options.lowBitFirst === true);
  let ref = new Changes(width);
  let row = new Changes(width);
  ref.close(width);
  let oneDimensional = coding !== 4;
  let y = 0;
  while (y < limit) {
    if (coding === 3 && skipEndOfLine(bits) && options.twoDimensional === true) {
      const tag = bits.next();
      if (tag < 0) break;
      oneDimensional = tag === 1;
    }
    const whole = oneDimensional ? decodeRow1d(bits, width, row) : decodeRow2d(bits, width, ref, row);
    if (!whole) break;
    writeRow(row, width, out, at + y * rowBytes);
    y += 1;
    row.close(width);
    [ref, row] = [row, ref];
    if (coding === 2) bits.at = Math.ceil(bits.at / 8) * 8;
  }
  // A strip that holds data but no row is not fax data.
  if (y === 0 && limit > 0 && length > 0) throw damaged();
  return y;
}
