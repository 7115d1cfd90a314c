// Zip files built in memory and dated at the time of the export.

import { Zip, ZipDeflate, ZipPassThrough, type Zippable, deflateSync, zipSync } from 'fflate';

/**
 * A whole file deflated in one call. A deflate stream sets up far more state per entry,
 * which dominates for the thousands of 64-byte files of a ROI set.
 */
class WholeDeflate extends ZipPassThrough {
  constructor(name: string) {
    super(name);
    this.compression = 8;
  }

  protected override process(chunk: Uint8Array, final: boolean): void {
    this.ondata(null, deflateSync(chunk, { level: 6 }), final);
  }
}

/**
 * A zip written entry by entry, deflated at level 6, so a long export can report progress
 * and give the page a turn between entries. Entries carry their sizes after their data,
 * which every zip reader takes for deflated entries.
 */
export class ZipWriter {
  private readonly chunks: Uint8Array[] = [];
  private readonly zip: Zip;
  private readonly names = new Set<string>();

  constructor(private readonly mtime: Date) {
    this.zip = new Zip((err, data) => {
      if (err) throw err;
      this.chunks.push(data);
    });
  }

  private start<F extends ZipPassThrough | ZipDeflate>(file: F): F {
    if (this.names.has(file.filename)) throw new Error(`Nombre repetido en el archivo zip: ${file.filename}`);
    this.names.add(file.filename);
    file.mtime = this.mtime;
    this.zip.add(file);
    return file;
  }

  /** An entry whose bytes come in pieces; the last piece ends it. */
  entry(name: string): ZipDeflate {
    return this.start(new ZipDeflate(name, { level: 6 }));
  }

  /** An entry whose bytes are all here. */
  add(name: string, bytes: Uint8Array): void {
    this.start(new WholeDeflate(name)).push(bytes, true);
  }

  finish(): Uint8Array {
    this.zip.end();
    const out = new Uint8Array(this.chunks.reduce((n, c) => n + c.length, 0));
    let at = 0;
    for (const c of this.chunks) {
      out.set(c, at);
      at += c.length;
    }
    return out;
  }
}

/**
 * A zip of files stored as they are (already compressed pictures). Written whole, so each
 * entry's sizes stand before its data, as readers of stored entries require.
 */
export function storedZip(files: Iterable<[string, Uint8Array]>, mtime: Date): Uint8Array {
  const entries: Zippable = {};
  for (const [name, bytes] of files) {
    if (Object.hasOwn(entries, name)) throw new Error(`Nombre repetido en el archivo zip: ${name}`);
    entries[name] = [bytes, { level: 0, mtime }];
  }
  return zipSync(entries, { level: 0, mtime });
}
