// Unpacking a TIFF's strips and tiles within the bytes their tags give them. utif2's own
// LZW, deflate and PackBits decoders write until the data run out: a few megabytes that
// repeat the longest LZW code, or a deflate stream of zeros, unpack to gigabytes and keep
// the reader busy for minutes. Here a strip or tile yields at most its rows × bytes per
// row, and what its data hold beyond that is never unpacked; fax strips are decoded the
// same way (tiffFax.ts), and JPEG ones are refused when their frame is larger than they
// are (tiffJpeg.ts). utif2 would also look for its inflater where a module worker has none.

import { Inflate } from 'fflate';
import * as UTIF from 'utif2';
import { CodedError, interfaceError } from '../ground/errors';
import { DAMAGED_DATA } from './tiffDirectories';
import { decodeFax, type FaxCoding } from './tiffFax';
import { checkJpegFrame, JPEG_DAMAGED } from './tiffJpeg';
import { tagNumber, tagText, type TiffPage } from './tiffTags';

const LZW = 5;
const DEFLATE = [8, 32946];
const PACKBITS = 32773;
const FAX = [2, 3, 4];
const OLD_JPEG = 6;
const JPEG = [OLD_JPEG, 7, 34892];

const CLEAR = 256;
const END = 257;
const TABLE = 4096;

/**
 * TIFF LZW (high bit first, codes widened one entry early, at most 12 bits) from
 * `data[from, from + length)` into `out[at, at + limit)`; answers the bytes written.
 * It reads as utif2 does: from the first code when there is no clear code, a code
 * past the next free entry as that entry, a full table kept until the next clear, and
 * the bits of the last code that run past the strip from the bytes after it; a clear
 * code repeated is one clear, as libtiff reads it.
 */
export function decodeLzw(data: Uint8Array, from: number, length: number, out: Uint8Array, at: number, limit: number): number {
  const prefix = new Uint16Array(TABLE);
  const last = new Uint8Array(TABLE);
  const first = new Uint8Array(TABLE);
  const size = new Uint16Array(TABLE);
  // The clear and end codes stand for the low byte of their number, as in utif2.
  for (let i = 0; i <= END; i++) {
    last[i] = first[i] = i & 255;
    size[i] = 1;
  }
  const end = Math.min(out.length, at + Math.max(0, limit));
  const endBit = (from + length) * 8;
  let bit = from * 8;
  let width = 9;
  let next = END + 1;
  let o = at;

  const read = (): number => {
    const byte = bit >>> 3;
    const word = ((data[byte] ?? 0) << 16) | ((data[byte + 1] ?? 0) << 8) | (data[byte + 2] ?? 0);
    const code = (word >>> (24 - (bit & 7) - width)) & ((1 << width) - 1);
    bit += width;
    return code;
  };
  /** Writes an entry's bytes, as many as fit below `end`. */
  const emit = (code: number): void => {
    const n = size[code];
    let c = code;
    // Entries are chains from their last byte back: skip what falls past the end.
    for (let skip = o + n - end; skip > 0; skip--) c = prefix[c];
    for (let p = Math.min(o + n, end) - 1; p >= o; p--) {
      out[p] = last[c];
      c = prefix[c];
    }
    o += n;
  };
  const add = (base: number, byte: number): void => {
    if (next < TABLE) {
      prefix[next] = base;
      last[next] = byte;
      first[next] = first[base];
      size[next] = size[base] + 1;
      next += 1;
    }
    if (next + 1 === 1 << width && width < 12) width += 1;
  };

  let previous = 0;
  while (bit < endBit && o < end) {
    let code = read();
    if (code === END) break;
    if (code === CLEAR) {
      width = 9;
      next = END + 1;
      do code = read();
      while (code === CLEAR);
      if (code === END) break;
      // Nothing is yet in the table to name: the data are damaged, and read no further.
      if (code > END) break;
      emit(code);
    } else if (code < next) {
      emit(code);
      add(previous, first[code]);
    } else {
      add(previous, first[previous]);
      emit(next - 1);
    }
    previous = code;
  }
  return Math.min(o, end) - at;
}

// An input piece inflates to at most about a thousand times its size; pieces this small
// stop the inflater within a megabyte or so of the bytes wanted.
const INFLATE_PIECE_MIN = 1024;
const INFLATE_PIECE_MAX = 64 * 1024;
const MAX_RATIO = 1032;

/**
 * A zlib stream (its two-byte header and four-byte check skipped, as utif2 reads it)
 * inflated into `out[at, at + limit)`; answers the bytes written. A stream that ends
 * early keeps what it gave; one that is not deflate data is refused.
 */
export function inflateLimited(data: Uint8Array, from: number, length: number, out: Uint8Array, at: number, limit: number): number {
  const want = Math.max(0, Math.min(limit, out.length - at));
  const stream = length >= 6 ? data.subarray(from + 2, from + length - 4) : new Uint8Array(0);
  let written = 0;
  const inflater = new Inflate((chunk) => {
    const n = Math.min(chunk.length, want - written);
    if (n > 0) out.set(n === chunk.length ? chunk : chunk.subarray(0, n), at + written);
    written += n;
  });
  try {
    let p = 0;
    while (p < stream.length && written < want) {
      const piece = Math.min(INFLATE_PIECE_MAX, Math.max(INFLATE_PIECE_MIN, Math.ceil((want - written) / MAX_RATIO)));
      inflater.push(stream.subarray(p, p + piece), false);
      p += piece;
    }
    // The last symbols wait for the end of the input before they come out.
    if (written < want) inflater.push(new Uint8Array(0), true);
  } catch (err) {
    // fflate's code 0: the stream ends early, which keeps what came before it.
    if ((err as { code?: number }).code !== 0) throw interfaceError(DAMAGED_DATA);
  }
  return written;
}

/**
 * PackBits from `data[from, from + length)` into `out[at, at + limit)`; answers the bytes
 * written. As in utif2, a literal run may take its bytes from past the strip, and -128 is
 * no run.
 */
export function unpackBits(data: Uint8Array, from: number, length: number, out: Uint8Array, at: number, limit: number): number {
  const end = Math.min(out.length, at + Math.max(0, limit));
  const stop = from + length;
  let p = from;
  let o = at;
  while (p < stop && o < end) {
    const n = (data[p++] << 24) >> 24;
    if (n >= 0) {
      for (let i = 0; i <= n && o < end; i++) out[o++] = data[p + i] ?? 0;
      p += n + 1;
    } else if (n > -128) {
      const byte = data[p++] ?? 0;
      for (let i = 0; i <= -n && o < end; i++) out[o++] = byte;
    }
  }
  return o - at;
}

type Decompress = (
  page: TiffPage,
  pages: TiffPage[],
  data: Uint8Array,
  offset: number,
  length: number,
  compression: number,
  target: Uint8Array,
  targetOffset: number,
  fillOrder: number,
  width: number,
  rows: number,
) => void;

/** The bytes a strip or tile of `width` × `rows` takes in utif2's buffer of the page. */
function expectedBytes(page: TiffPage, width: number, rows: number): number {
  const bits = tagNumber(page, 258) ?? 1;
  const pixelBits = tagNumber(page, 50885) === 4 ? bits * 3 : bits * (tagNumber(page, 277) ?? 1);
  return rows * Math.ceil((width * pixelBits) / 8);
}

/** The largest JPEG frame the strip or tile being decoded holds; set only while one is. */
let jpegRoom: { width: number; height: number } | null = null;

type JpegParser = { prototype: { parse(this: unknown, bytes: Uint8Array, options?: unknown): void } };

/** utif2's JPEG decoder made to check the frame of what it is given first, while a strip or tile is decoded. */
function boundJpegDecoder(): void {
  const { prototype } = (UTIF as unknown as { JpegDecoder: JpegParser }).JpegDecoder;
  const parse = prototype.parse;
  prototype.parse = function (bytes, options) {
    if (jpegRoom !== null) checkJpegFrame(bytes, jpegRoom.width, jpegRoom.height);
    parse.call(this, bytes, options);
  };
}

/**
 * The stream utif2 gives its lossless JPEG decoder (DNG's): the page's tables but their
 * end, then the strip's data but their start.
 */
function losslessStream(page: TiffPage, data: Uint8Array, offset: number, length: number): Uint8Array | null {
  if (!(tagNumber(page, 262) === 32803 || (tagNumber(page, 259) === 7 && tagNumber(page, 262) === 34892))) return null;
  const strip = data.subarray(offset, offset + Math.max(0, length));
  const tables = page.t347;
  if (!(tables instanceof Uint8Array) && !Array.isArray(tables)) return strip;
  const head = Array.from(tables as ArrayLike<number>);
  const end = head.findIndex((b, i) => b === 0xff && head[i + 1] === 0xd9);
  const body = strip[0] === 0xff && strip[1] === 0xd8 ? strip.subarray(2) : strip;
  return Uint8Array.from([...head.slice(0, end < 0 ? head.length : end), ...body]);
}

/**
 * Puts the bounded decoders in the place of utif2's for LZW, deflate, PackBits and fax,
 * and bounds its JPEG decoders by the strip or tile. utif2 then goes on with what
 * follows the unpacking (byte order, predictor) on the bytes written.
 */
export function installBoundedDecoders(): void {
  const decode = UTIF.decode as unknown as { _decompress: Decompress & { bounded?: true } };
  const own = decode._decompress;
  if (own.bounded) return;
  boundJpegDecoder();
  const bounded: Decompress & { bounded?: true } = (page, pages, data, offset, length, compression, target, at, fillOrder, width, rows) => {
    const unpack = compression === LZW ? decodeLzw : DEFLATE.includes(compression) ? inflateLimited : compression === PACKBITS ? unpackBits : null;
    // utif2 reads some Panasonic files by their own tags whatever the compression says.
    const panasonic = tagText(page, 271) === 'Panasonic' && tagNumber(page, 45) === 6;
    const fax = FAX.includes(compression);
    if (panasonic || (unpack === null && !fax && !JPEG.includes(compression))) {
      own(page, pages, data, offset, length, compression, target, at, fillOrder, width, rows);
      return;
    }
    if (unpack === null && !fax) {
      // An old-style JPEG stream is the whole page's, whichever strip names it.
      jpegRoom = compression === OLD_JPEG ? { width: tagNumber(page, 256) ?? 0, height: tagNumber(page, 257) ?? 0 } : { width, height: rows };
      try {
        const lossless = losslessStream(page, data, offset, length);
        if (lossless !== null) checkJpegFrame(lossless, jpegRoom.width, jpegRoom.height);
        own(page, pages, data, offset, length, compression, target, at, fillOrder, width, rows);
      } catch (err) {
        // The decoder's own words are a developer's ("SOI not found", a missing class's name).
        throw err instanceof CodedError ? err : interfaceError(JPEG_DAMAGED, err);
      } finally {
        jpegRoom = null;
      }
      return;
    }
    if (unpack !== null) {
      unpack(data, offset, length, target, at, expectedBytes(page, width, rows));
    } else {
      const twoDimensional = ((tagNumber(page, 292) ?? 0) & 1) === 1;
      decodeFax(data, offset, length, target, at, width, rows, compression as FaxCoding, { lowBitFirst: fillOrder === 2, twoDimensional });
    }
    // Uncompressed and empty: only the steps after the unpacking run.
    own(page, pages, data, offset, 0, 1, target, at, fillOrder, width, rows);
  };
  bounded.bounded = true;
  decode._decompress = bounded;
}
