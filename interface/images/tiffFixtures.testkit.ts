// Builds small uncompressed TIFF files for tests, in either byte order, with the tags
// the reader looks at.

export interface FixturePage {
  width: number;
  height: number;
  /** 8, 16 and 32 are written as bytes, shorts and longs; any other width packed bit after bit. */
  bits: number;
  /** Leaves BitsPerSample out, as some bilevel writers do. */
  omitBits?: boolean;
  samples?: number;
  float?: boolean;
  /** SampleFormat 2: whole numbers with a sign. */
  signed?: boolean;
  photometric?: number;
  /** Sample values, pixel by pixel, each pixel's samples together. */
  values: number[];
  description?: string;
  pageName?: string;
  subfileType?: number;
  xResolution?: [number, number];
  resolutionUnit?: number;
}

const SHORT = 3;
const LONG = 4;
const ASCII = 2;
const RATIONAL = 5;

export function buildTiff(pages: FixturePage[], bigEndian = false): ArrayBuffer {
  const le = !bigEndian;
  const out = new DataView(new ArrayBuffer(pages.reduce((n, p) => n + p.values.length * 8 + 4096, 1 << 16)));
  let end = 0;
  const u8 = (v: number) => out.setUint8(end++, v);
  const u16 = (v: number) => {
    out.setUint16(end, v, le);
    end += 2;
  };
  const u32 = (v: number) => {
    out.setUint32(end, v, le);
    end += 4;
  };
  const align = () => {
    if (end % 2) u8(0);
  };
  const order = bigEndian ? 0x4d : 0x49;
  u8(order);
  u8(order);
  u16(42);
  let nextPointer = end;
  u32(0);

  for (const page of pages) {
    const spp = page.samples ?? 1;
    align();
    const dataOffset = end;
    const packed = ![8, 16, 32].includes(page.bits);
    if (packed) {
      // Rows of bits, each sample's high bit first, each row starting on a byte.
      const perRow = page.width * spp;
      for (let y = 0; y < page.height; y++) {
        let byte = 0;
        let used = 0;
        for (let i = 0; i < perRow; i++) {
          const v = page.values[y * perRow + i];
          for (let b = page.bits - 1; b >= 0; b--) {
            byte = (byte << 1) | (Math.floor(v / 2 ** b) & 1);
            if (++used === 8) {
              u8(byte);
              byte = 0;
              used = 0;
            }
          }
        }
        if (used > 0) u8(byte << (8 - used));
      }
    }
    for (const v of packed ? [] : page.values) {
      if (page.bits === 8) u8(v);
      else if (page.bits === 16) u16(v);
      else if (page.float) {
        out.setFloat32(end, v, le);
        end += 4;
      } else u32(v);
    }
    const byteCount = end - dataOffset;
    type Entry = { tag: number; type: number; values: (number | string | [number, number])[] };
    const entries: Entry[] = [
      { tag: 256, type: LONG, values: [page.width] },
      { tag: 257, type: LONG, values: [page.height] },
      ...(page.omitBits ? [] : [{ tag: 258, type: SHORT, values: Array(spp).fill(page.bits) }]),
      { tag: 259, type: SHORT, values: [1] },
      { tag: 262, type: SHORT, values: [page.photometric ?? (spp >= 3 ? 2 : 1)] },
      { tag: 273, type: LONG, values: [dataOffset] },
      { tag: 277, type: SHORT, values: [spp] },
      { tag: 278, type: LONG, values: [page.height] },
      { tag: 279, type: LONG, values: [byteCount] },
      { tag: 284, type: SHORT, values: [1] },
    ];
    if (page.subfileType !== undefined) entries.push({ tag: 254, type: LONG, values: [page.subfileType] });
    if (page.description !== undefined) entries.push({ tag: 270, type: ASCII, values: [page.description] });
    if (page.pageName !== undefined) entries.push({ tag: 285, type: ASCII, values: [page.pageName] });
    if (page.xResolution) entries.push({ tag: 282, type: RATIONAL, values: [page.xResolution] });
    if (page.resolutionUnit !== undefined) entries.push({ tag: 296, type: SHORT, values: [page.resolutionUnit] });
    if (page.float || page.signed) entries.push({ tag: 339, type: SHORT, values: Array(spp).fill(page.float ? 3 : 2) });
    entries.sort((a, b) => a.tag - b.tag);

    const writeValues = (entry: Entry) => {
      for (const v of entry.values) {
        if (typeof v === 'string') {
          for (const byte of new TextEncoder().encode(v)) u8(byte);
          u8(0);
        } else if (Array.isArray(v)) {
          u32(v[0]);
          u32(v[1]);
        } else if (entry.type === SHORT) u16(v);
        else u32(v);
      }
    };
    const size = (entry: Entry) =>
      entry.type === ASCII
        ? new TextEncoder().encode(entry.values[0] as string).length + 1
        : entry.values.length * (entry.type === SHORT ? 2 : entry.type === RATIONAL ? 8 : 4);
    const offsets = new Map<Entry, number>();
    for (const entry of entries) {
      if (size(entry) <= 4) continue;
      align();
      offsets.set(entry, end);
      writeValues(entry);
    }
    align();
    out.setUint32(nextPointer, end, le);
    u16(entries.length);
    for (const entry of entries) {
      u16(entry.tag);
      u16(entry.type);
      u32(entry.type === ASCII ? size(entry) : entry.values.length);
      const at = offsets.get(entry);
      if (at !== undefined) u32(at);
      else {
        const start = end;
        writeValues(entry);
        end = start + 4;
      }
    }
    nextPointer = end;
    u32(0);
  }
  return out.buffer.slice(0, end);
}

/** A page of one sample per pixel with the given values. */
export function greyPage(width: number, height: number, bits: number, values: number[], extra: Partial<FixturePage> = {}): FixturePage {
  return { width, height, bits, values, ...extra };
}

/** Bits written high bit first, as TIFF LZW packs its codes. */
class HighFirstBits {
  private readonly bytes: number[] = [];
  private bit = 0;

  write(value: number, width: number): void {
    for (let b = width - 1; b >= 0; b--) {
      if (this.bit % 8 === 0) this.bytes.push(0);
      if ((value >> b) & 1) this.bytes[this.bytes.length - 1] |= 0x80 >> (this.bit % 8);
      this.bit += 1;
    }
  }

  done(): Uint8Array {
    return Uint8Array.from(this.bytes);
  }
}

/**
 * TIFF LZW of `bytes`, as libtiff writes it: a clear code first and whenever the table
 * is full, codes one bit wider from entry 511 on, the end code last.
 */
export function lzwEncode(bytes: Uint8Array): Uint8Array {
  const out = new HighFirstBits();
  const table = new Map<number, number>();
  let next = 258;
  // The reader adds an entry for every code after the first since a clear, and widens
  // its codes when the next entry would need the wider width one entry early.
  let readerNext = 258;
  let width = 9;
  let sinceClear = 0;
  const clear = () => {
    out.write(256, width);
    table.clear();
    next = readerNext = 258;
    width = 9;
    sinceClear = 0;
  };
  const emit = (code: number) => {
    out.write(code, width);
    if (sinceClear++ === 0) return;
    readerNext += 1;
    if (readerNext + 1 === 1 << width && width < 12) width += 1;
  };
  clear();
  if (bytes.length > 0) {
    let w = bytes[0];
    for (let i = 1; i < bytes.length; i++) {
      const key = w * 256 + bytes[i];
      const known = table.get(key);
      if (known !== undefined) {
        w = known;
        continue;
      }
      emit(w);
      table.set(key, next++);
      w = bytes[i];
      if (next === 4093) clear();
    }
    emit(w);
  }
  out.write(257, width);
  return out.done();
}
