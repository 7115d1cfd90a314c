// Zip files built in memory, entries deflated by fflate (level 6) or stored, dated at the time
// of the export. The container is written here: fflate's zip writers keep well over a
// kilobyte of objects per entry until the end, which for the 200 000 files of a large ROI
// set passes a gigabyte of page memory; here an entry leaves only its directory record.

import { Deflate, deflateSync } from 'fflate';
import { SMALL_DEFLATE_LIMIT, SmallDeflater } from './smallDeflate';
import { interfaceError } from '../../ground/errors';

const CRC_TABLE = (() => {
  const table = new Int32Array(256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    table[n] = c;
  }
  return table;
})();

/** CRC-32 of zip entries; pass the previous value to continue over another piece. */
export function crc32(data: Uint8Array, previous = 0): number {
  let c = ~previous;
  for (let i = 0; i < data.length; i++) c = CRC_TABLE[(c ^ data[i]) & 0xff] ^ (c >>> 8);
  return ~c >>> 0;
}

/** Bytes appended to one buffer that doubles when full. */
class Bytes {
  data = new Uint8Array(1 << 16);
  length = 0;
  private view = new DataView(this.data.buffer);

  private room(n: number): number {
    if (this.length + n > this.data.length) {
      const grown = new Uint8Array(Math.max(this.data.length * 2, this.length + n));
      grown.set(this.data.subarray(0, this.length));
      this.data = grown;
      this.view = new DataView(grown.buffer);
    }
    const at = this.length;
    this.length += n;
    return at;
  }

  put(bytes: Uint8Array): void {
    const at = this.room(bytes.length);
    this.data.set(bytes, at);
  }

  /** Little-endian fields of the given widths in bytes. */
  fields(...pairs: [number, 2 | 4 | 8][]): void {
    for (const [value, width] of pairs) {
      const at = this.room(width);
      if (width === 2) this.view.setUint16(at, value, true);
      else if (width === 4) this.view.setUint32(at, value, true);
      else this.view.setBigUint64(at, BigInt(value), true);
    }
  }
}

const LOCAL = 0x04034b50;
const CENTRAL = 0x02014b50;
const END = 0x06054b50;
const END64 = 0x06064b50;
const LOCATOR64 = 0x07064b50;
const UTF8_NAME = 0x800;
// Made on Unix, zip 2.0 (4.5 for zip64): readers then take the names as they are and the modes
// from the high half of the external attributes. Debian's unzip reads an "MS-DOS" archive's
// names through a DOS code page, whatever the UTF-8 flag says.
const MADE_BY_UNIX = 3 << 8;
const VERSION = 20;
const VERSION_ZIP64 = 45;
// A regular file readable by all, writable by its owner (rw-r--r--).
const FILE_ATTRIBUTES = (0o100644 << 16) >>> 0;
const encoder = new TextEncoder();

export type ZipLevel = 0 | 6;

export interface ZipEntry {
  /** Takes the piece; the caller must not change it afterwards. */
  push: (chunk: Uint8Array<ArrayBuffer>) => Promise<void>;
  close: () => Promise<void>;
}

const GZIP_TRAILER = 8;

/** The platform's gzip compressor, or null where the page has none. */
function platformGzip(): CompressionStream | null {
  if (typeof CompressionStream !== 'function') return null;
  try {
    return new CompressionStream('gzip');
  } catch {
    return null;
  }
}

/** The raw deflate data, CRC-32 and size (mod 2³²) of the one gzip member the pieces make up. */
function gzipMember(parts: readonly Uint8Array[]): { body: Uint8Array; crc: number; isize: number } {
  let total = 0;
  for (const p of parts) total += p.length;
  const all = new Uint8Array(total);
  let at = 0;
  for (const p of parts) {
    all.set(p, at);
    at += p.length;
  }
  if (total < 18 || all[0] !== 0x1f || all[1] !== 0x8b || all[2] !== 8) throw interfaceError('El compresor no devolvió un flujo gzip');
  const flags = all[3];
  let start = 10;
  const view = new DataView(all.buffer);
  // Optional header fields: extra data, a name, a comment, a header checksum.
  if (flags & 4) start += 2 + view.getUint16(start, true);
  for (const bit of [8, 16]) if (flags & bit) start = all.indexOf(0, start) + 1;
  if (flags & 2) start += 2;
  if (start <= 0 || start > total - GZIP_TRAILER) throw interfaceError('El compresor no devolvió un flujo gzip');
  return {
    body: all.subarray(start, total - GZIP_TRAILER),
    crc: view.getUint32(total - GZIP_TRAILER, true),
    isize: view.getUint32(total - 4, true),
  };
}

export class ZipWriter {
  private readonly out = new Bytes();
  private readonly directory = new Bytes();
  private readonly names = new Set<string>();
  private readonly small = new SmallDeflater();
  private count = 0;
  private readonly time: number;
  private readonly date: number;

  constructor(mtime: Date) {
    this.time = (mtime.getHours() << 11) | (mtime.getMinutes() << 5) | (mtime.getSeconds() >> 1);
    this.date = ((mtime.getFullYear() - 1980) << 9) | ((mtime.getMonth() + 1) << 5) | mtime.getDate();
  }

  /** A whole file: deflated at level 6, or stored as it is (already compressed pictures). */
  add(name: string, bytes: Uint8Array, level: ZipLevel = 6): void {
    // A small file's deflate costs less than a general deflater's setup for it.
    const deflate = (b: Uint8Array) => (b.length <= SMALL_DEFLATE_LIMIT ? this.small.deflate(b) : deflateSync(b, { level: 6 }));
    this.record(name, level === 0 ? bytes : deflate(bytes), [bytes.length, crc32(bytes)], level === 0 ? 0 : 8);
  }

  /**
   * A file whose bytes come in pieces, deflated as they come; `close` ends it. The platform's
   * zlib deflates where the page has one (several times fflate's speed on a sheet of a hundred
   * megabytes); its gzip framing also carries the CRC-32, so the bytes are read only once.
   */
  entry(name: string): ZipEntry {
    const stream = platformGzip();
    return stream ? this.nativeEntry(name, stream) : this.fflateEntry(name);
  }

  private fflateEntry(name: string): ZipEntry {
    const compressed = new Bytes();
    let size = 0;
    let crc = 0;
    const deflate = new Deflate({ level: 6 }, (data) => compressed.put(data));
    return {
      push: (chunk) => {
        size += chunk.length;
        crc = crc32(chunk, crc);
        deflate.push(chunk);
        return Promise.resolve();
      },
      close: () => {
        deflate.push(new Uint8Array(0), true);
        this.record(name, compressed.data.subarray(0, compressed.length), [size, crc], 8);
        return Promise.resolve();
      },
    };
  }

  private nativeEntry(name: string, stream: CompressionStream): ZipEntry {
    const writer = stream.writable.getWriter();
    const parts: Uint8Array[] = [];
    const reader = stream.readable.getReader();
    const drained = (async () => {
      for (let next = await reader.read(); !next.done; next = await reader.read()) parts.push(next.value);
    })();
    // A failure reaches the caller through `drained` and `close`; the writes' own copies of it are dropped here.
    drained.catch(() => undefined);
    let size = 0;
    return {
      push: async (chunk) => {
        size += chunk.length;
        // One chunk waits at a time: the text the sheet makes ahead of the deflater stays bounded.
        await writer.ready;
        writer.write(chunk).catch(() => undefined);
      },
      close: async () => {
        await writer.close();
        await drained;
        const { body, crc, isize } = gzipMember(parts);
        if (isize !== size % 2 ** 32) throw interfaceError(`«${name}»: el compresor devolvió ${isize} bytes de ${size}`);
        this.record(name, body, [size, crc], 8);
      },
    };
  }

  private record(name: string, body: Uint8Array, [size, crc]: [number, number], method: 0 | 8): void {
    if (this.names.has(name)) throw interfaceError(`Nombre repetido en el archivo zip: ${name}`);
    if (size > 0xffffffff || body.length > 0xffffffff) throw interfaceError(`«${name}» es demasiado grande para un archivo zip`);
    this.names.add(name);
    const nameBytes = encoder.encode(name);
    const flags = nameBytes.length !== name.length ? UTF8_NAME : 0;
    const offset = this.out.length;
    const common: [number, 2 | 4][] = [
      [flags, 2],
      [method, 2],
      [this.time, 2],
      [this.date, 2],
      [crc, 4],
      [body.length, 4],
      [size, 4],
      [nameBytes.length, 2],
      [0, 2],
    ];
    this.out.fields([LOCAL, 4], [VERSION, 2], ...common);
    this.out.put(nameBytes);
    this.out.put(body);
    if (offset > 0xffffffff) throw interfaceError('El archivo zip supera los 4 GB');
    this.directory.fields(
      [CENTRAL, 4],
      [MADE_BY_UNIX | VERSION, 2],
      [VERSION, 2],
      ...common,
      [0, 2],
      [0, 2],
      [0, 2],
      [FILE_ATTRIBUTES, 4],
      [offset, 4],
    );
    this.directory.put(nameBytes);
    this.count++;
  }

  finish(): Uint8Array {
    const start = this.out.length;
    this.out.put(this.directory.data.subarray(0, this.directory.length));
    const size = this.directory.length;
    // More entries than 16 bits can count need the zip64 end record; the classic one then says "see there".
    if (this.count > 0xffff) {
      const end64 = this.out.length;
      this.out.fields(
        [END64, 4],
        [44, 8],
        [MADE_BY_UNIX | VERSION_ZIP64, 2],
        [VERSION_ZIP64, 2],
        [0, 4],
        [0, 4],
        [this.count, 8],
        [this.count, 8],
        [size, 8],
        [start, 8],
      );
      this.out.fields([LOCATOR64, 4], [0, 4], [end64, 8], [1, 4]);
    }
    const count = Math.min(this.count, 0xffff);
    this.out.fields([END, 4], [0, 2], [0, 2], [count, 2], [count, 2], [size, 4], [start, 4], [0, 2]);
    return this.out.data.slice(0, this.out.length);
  }
}

/** The files as one zip; a "/" in a name makes a folder. */
export function zipFiles(files: Iterable<[string, Uint8Array]>, level: ZipLevel, mtime: Date): Uint8Array {
  const zip = new ZipWriter(mtime);
  for (const [name, bytes] of files) zip.add(name, bytes, level);
  return zip.finish();
}
