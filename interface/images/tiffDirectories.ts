// The walk of a TIFF's directories that comes before utif2's. utif2 follows every
// next-directory pointer and every sub-directory pointer (SubIFDs, EXIF, GPS, DNG and
// Fuji private directories) without a guard: a directory that points back at itself,
// or a thousand pointers at one sub-directory that points a thousand times again,
// keeps it reading until the page runs out of memory. Here the same directories are
// visited, each at most once, within bounds of their number, their tags and the values
// those declare; a file that would take utif2 further is refused before it starts.

import { interfaceError } from '../ground/errors';
import { checkPictureSize, sizeText } from './sizeLimit';
import { tagNumber, type TiffPage } from './tiffTags';

export const NOT_TIFF = 'No es un archivo TIFF';
export const NO_PICTURES = 'El archivo TIFF no tiene imágenes';
export const DIRECTORY_LOOP = 'El archivo TIFF está dañado: sus directorios forman un ciclo';
export const DIRECTORY_AGAIN = 'El archivo TIFF está dañado: un mismo directorio aparece más de una vez';
export const DIRECTORY_OUTSIDE = 'El archivo TIFF está dañado: un directorio queda fuera del archivo';
export const BIGTIFF = 'El archivo es BigTIFF, y este lector solo lee TIFF clásico';

export const MAX_DIRECTORIES = 65536;
export const MAX_TAGS = 1 << 20;
export const MAX_VALUES = 1 << 24;
export const MAX_DEPTH = 64;

const TYPE_SIZES = [0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4];
// The types utif2 reads a tag of; it skips a tag of another type, or drops the whole
// directory when its first tag has one.
const READ_TYPES = new Set([1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 13]);
// Types utif2 keeps as a list of numbers (bytes and texts stay views of the file).
const LISTED_TYPES = new Set([3, 4, 5, 8, 9, 10, 11, 12, 13]);
const SUB_DIRECTORY_TAGS = new Set([330, 34665, 34853, 61440]);
const DNG_PRIVATE = 50740;

function tooMuch(what: string): Error {
  return interfaceError(`El archivo TIFF está dañado: ${what}`);
}

class Walk {
  private readonly visited = new Set<number>();
  private directories = 0;
  private tags = 0;
  private listed = 0;
  private declared = 0;
  private readonly allowed: number;

  constructor(
    private readonly view: DataView,
    private readonly le: boolean,
  ) {
    // A file holds each value once: tags or directories sharing their bytes would make
    // utif2 keep gigabytes of numbers. The same bound and words as the native reader's.
    this.allowed = 2 * view.byteLength + 1024 * 1024;
  }

  private get length(): number {
    return this.view.byteLength;
  }

  u16(at: number): number {
    return this.view.getUint16(at, this.le);
  }

  u32(at: number): number {
    return this.view.getUint32(at, this.le);
  }

  /**
   * A number as utif2 reads it at `at`, which may lie partly or wholly outside the file:
   * its reads of missing bytes count as 0.
   */
  private loose(at: number, type: number): number {
    const width = TYPE_SIZES[type];
    const bytes = new DataView(new ArrayBuffer(8));
    for (let i = 0; i < width; i++) {
      const from = at + i;
      if (Number.isInteger(from) && from >= 0 && from < this.length) bytes.setUint8(i, this.view.getUint8(from));
    }
    const le = this.le;
    if (type === 1 || type === 7) return bytes.getUint8(0);
    if (type === 3) return bytes.getUint16(0, le);
    if (type === 8) return bytes.getInt16(0, le);
    if (type === 9) return bytes.getInt32(0, le);
    if (type === 11) return bytes.getFloat32(0, le);
    if (type === 12) return bytes.getFloat64(0, le);
    return bytes.getUint32(0, le);
  }

  /** Refuses a directory whose entries (and, in the main chain, the next pointer) do not lie in the file. */
  fits(ifd: number, chain: boolean): void {
    if (ifd + 2 > this.length || ifd + 2 + this.u16(ifd) * 12 + (chain ? 4 : 0) > this.length) throw interfaceError(DIRECTORY_OUTSIDE);
  }

  private count(directories: number, tags: number): void {
    this.directories += directories;
    this.tags += tags;
    if (this.directories > MAX_DIRECTORIES) throw tooMuch(`tiene más de ${MAX_DIRECTORIES} directorios`);
    if (this.tags > MAX_TAGS) throw tooMuch(`sus directorios tienen más de ${MAX_TAGS} etiquetas`);
  }

  private declare(bytes: number, values: number): void {
    this.declared += bytes;
    this.listed += values;
    if (this.declared > this.allowed) {
      throw tooMuch(`sus etiquetas declaran ${sizeText(this.declared)} de datos en un archivo de ${sizeText(this.length)}`);
    }
    if (this.listed > MAX_VALUES) throw tooMuch(`sus etiquetas tienen más de ${MAX_VALUES} valores`);
  }

  /**
   * A directory utif2 reads at `at`, which may be any number a tag holds. Where it lies
   * in the file it is walked once; anywhere else utif2 reads nothing there.
   */
  directory(at: number, depth: number, chain = false): void {
    if (!Number.isInteger(at) || at < 0 || at >= this.length) {
      this.count(1, 0);
      return;
    }
    if (depth > MAX_DEPTH) throw tooMuch(`sus subdirectorios se anidan más de ${MAX_DEPTH} niveles`);
    // Met again along the chain of pages, a directory closes a loop; pointed at twice from
    // below, it is read twice, or for ever.
    if (this.visited.has(at)) throw interfaceError(chain ? DIRECTORY_LOOP : DIRECTORY_AGAIN);
    this.visited.add(at);
    this.fits(at, chain);
    const count = this.u16(at);
    this.count(1, count);
    // What the whole directory declares is weighed before any of its values is read.
    let declared = 12 + count * 12;
    let listed = 0;
    for (let i = 0; i < count; i++) {
      const type = this.u16(at + 2 + i * 12 + 2);
      const n = this.u32(at + 2 + i * 12 + 4);
      const size = (TYPE_SIZES[type] ?? 0) * n;
      if (size > 4) declared += size;
      if (LISTED_TYPES.has(type)) listed += n;
    }
    this.declare(declared, listed);
    for (let i = 0; i < count; i++) {
      const entry = at + 2 + i * 12;
      const type = this.u16(entry + 2);
      const n = this.u32(entry + 4);
      if (n !== 0 && !READ_TYPES.has(type)) {
        if (i === 0) return;
        continue;
      }
      // utif2 makes a view of a byte tag's values, which fails beyond the file's end.
      if ((type === 1 || type === 7) && n >= 5 && this.u32(entry + 8) > this.length) throw interfaceError(DIRECTORY_OUTSIDE);
      const tag = this.u16(entry);
      if (SUB_DIRECTORY_TAGS.has(tag)) {
        // utif2 would index the file by the text itself: no place in it.
        if (type === 2) throw interfaceError(DIRECTORY_OUTSIDE);
        if (type === 1 || type === 7) {
          for (const sub of this.values(entry, type, n)) this.directory(Number(sub), depth + 1);
        } else if (type !== 5 && type !== 10) {
          const from = this.listFrom(entry, type, n);
          for (let j = 0; j < n; j++) this.directory(this.loose(from + j * TYPE_SIZES[type], type), depth + 1);
        }
      } else if (tag === DNG_PRIVATE) {
        const sub = this.dngPrivateOffset(entry, type, n);
        if (this.loose(sub, 3) < 300) this.directory(sub, depth + 1);
      }
    }
  }

  /** A tag's values as utif2 lists them: numbers, or a text for an ASCII tag; none for rationals. */
  private values(entry: number, type: number, n: number): (number | string)[] {
    const inline = entry + 8;
    const out: (number | string)[] = [];
    if (type === 1 || type === 7) {
      const from = n < 5 ? inline : this.u32(inline);
      for (let j = 0; j < Math.min(n, this.length - from); j++) out.push(this.view.getUint8(from + j));
      return out;
    }
    if (type === 2) {
      // A text whose first byte is not ASCII stays bytes.
      const from = n < 5 ? inline : this.u32(inline);
      const length = Math.max(0, Math.min(n - 1, this.length - from));
      if (length > 0 && this.view.getUint8(from) >= 128) return this.values(entry, 1, length);
      let text = '';
      for (let j = 0; j < length; j++) text += String.fromCharCode(this.view.getUint8(from + j));
      return [text];
    }
    if (type === 5 || type === 10) return out;
    const from = this.listFrom(entry, type, n);
    for (let j = 0; j < n; j++) out.push(this.loose(from + j * TYPE_SIZES[type], type));
    return out;
  }

  /** Where utif2 reads the values of a tag of numbers: in the entry when they fit, else at its pointer. */
  private listFrom(entry: number, type: number, n: number): number {
    // Floats are read from the pointer even when the value is held in the entry.
    return type === 11 || type === 12 || n * TYPE_SIZES[type] > 4 ? this.u32(entry + 8) : entry + 8;
  }

  /** Where utif2 looks for DNG private data's directory: its first four values taken as bytes. */
  private dngPrivateOffset(entry: number, type: number, n: number): number {
    const values = this.values(entry, type, Math.min(n, type === 2 ? n : 4));
    const b = [0, 1, 2, 3].map((i) => Number(values[i]) & 255);
    return (this.le ? b[0] | (b[1] << 8) | (b[2] << 16) | (b[3] << 24) : b[3] | (b[2] << 8) | (b[1] << 16) | (b[0] << 24)) >>> 0;
  }
}

/** The first directory of a BigTIFF: the picture's size, to refuse one too large in those words. */
function checkBigTiff(view: DataView, le: boolean): never {
  const u64 = (at: number) => Number(view.getBigUint64(at, le));
  if (view.byteLength < 16 || view.getUint16(4, le) !== 8 || view.getUint16(6, le) !== 0) throw interfaceError(NOT_TIFF);
  const ifd = u64(8);
  if (ifd === 0) throw interfaceError(NO_PICTURES);
  if (ifd + 8 > view.byteLength) throw interfaceError(DIRECTORY_OUTSIDE);
  const count = u64(ifd);
  if (ifd + 8 + count * 20 > view.byteLength) throw interfaceError(DIRECTORY_OUTSIDE);
  const tags = new Map<number, number>();
  for (let i = 0; i < count; i++) {
    const entry = ifd + 8 + i * 20;
    const type = view.getUint16(entry + 2, le);
    const value =
      type === 3 ? view.getUint16(entry + 12, le) : type === 4 ? view.getUint32(entry + 12, le) : type === 16 ? u64(entry + 12) : undefined;
    if (value !== undefined) tags.set(view.getUint16(entry, le), value);
  }
  const bits = tags.get(258) ?? 1;
  checkPictureSize(tags.get(256) ?? 0, tags.get(257) ?? 0, Math.max(4, ((tags.get(277) ?? 1) * bits) / 8));
  throw interfaceError(BIGTIFF);
}

/**
 * Refuses, in the user's words, a file utif2 cannot read in bounded work: no TIFF
 * header, a BigTIFF, directories in a loop or outside the file, or more directories,
 * tags or values than the bounds.
 */
export function checkTiffDirectories(buffer: ArrayBuffer): void {
  const view = new DataView(buffer);
  if (view.byteLength < 8) throw interfaceError(NOT_TIFF);
  const order = view.getUint16(0);
  if (order !== 0x4949 && order !== 0x4d4d) throw interfaceError(NOT_TIFF);
  const le = order === 0x4949;
  const version = view.getUint16(2, le);
  if (version === 43) checkBigTiff(view, le);
  if (version !== 42) throw interfaceError(NOT_TIFF);
  const walk = new Walk(view, le);
  let ifd = walk.u32(4);
  if (ifd === 0) throw interfaceError(NO_PICTURES);
  while (ifd !== 0) {
    walk.fits(ifd, true);
    const count = walk.u16(ifd);
    // utif2 ends the chain at a directory whose first tag has no known type.
    const type = count === 0 ? 1 : walk.u16(ifd + 4);
    if (type < 1 || type > 13) break;
    walk.directory(ifd, 0, true);
    ifd = walk.u32(ifd + 2 + count * 12);
  }
}

export const DAMAGED_DATA = 'El archivo TIFF está dañado: faltan datos de la imagen o no se pueden leer';

function list(page: TiffPage, tag: number): unknown[] | undefined {
  const value = page[`t${tag}`];
  return Array.isArray(value) ? value : undefined;
}

/**
 * Refuses a page whose strips or tiles utif2 would read beyond reason: tiles of no size
 * or more of them than the file places, a buffer beyond the bounds, or strips that
 * declare more bytes than the file holds. Counts that run past the file's end are cut
 * to it, as a reader of the file finds them.
 */
export function checkPageData(page: TiffPage, fileBytes: number): void {
  const width = tagNumber(page, 256) ?? 0;
  const height = tagNumber(page, 257) ?? 0;
  // The bits of a pixel as utif2 lays out its buffer.
  let pixelBits = (tagNumber(page, 258) ?? 1) * (tagNumber(page, 277) ?? 1);
  const counts0 = tagNumber(page, 279);
  const rows = tagNumber(page, 278);
  if ((tagNumber(page, 259) ?? 1) === 1 && counts0 !== undefined && rows !== undefined && tagNumber(page, 262) === 32803) {
    pixelBits = Math.round((counts0 * 8) / (width * rows));
  }
  if (tagNumber(page, 50885) === 4) pixelBits = (tagNumber(page, 258) ?? 1) * 3;
  if (!(pixelBits >= 0 && Number.isFinite(pixelBits))) throw interfaceError(DAMAGED_DATA);
  checkPictureSize(width, height, pixelBits / 8);
  const tiled = page.t322 !== undefined;
  const offsets = list(page, tiled ? 324 : 273) ?? (tiled ? undefined : list(page, 324));
  const counts = list(page, tiled ? 325 : 279);
  if (tiled) {
    const [tileWidth, tileHeight] = [tagNumber(page, 322) ?? 0, tagNumber(page, 323) ?? 0];
    if (!(Number.isInteger(tileWidth) && Number.isInteger(tileHeight) && tileWidth >= 1 && tileHeight >= 1)) throw interfaceError(DAMAGED_DATA);
    checkPictureSize(tileWidth, tileHeight, pixelBits / 8);
    if (Math.ceil(width / tileWidth) * Math.ceil(height / tileHeight) > (offsets?.length ?? 0)) throw interfaceError(DAMAGED_DATA);
  }
  if (offsets === undefined || counts === undefined) return;
  let total = 0;
  for (let i = 0; i < Math.min(offsets.length, counts.length); i++) {
    const at = Number(offsets[i]);
    const count = Math.max(0, Math.min(Number(counts[i]), fileBytes - at));
    if (!(count >= 0)) throw interfaceError(DAMAGED_DATA);
    counts[i] = count;
    total += count;
  }
  const allowed = 2 * fileBytes + 1024 * 1024;
  if (total > allowed) throw tooMuch(`sus datos de imagen declaran ${sizeText(total)} en un archivo de ${sizeText(fileBytes)}`);
}
