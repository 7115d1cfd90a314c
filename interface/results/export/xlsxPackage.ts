// Writes an XLSX package (SpreadsheetML in a zip) row by row. Texts go to the shared-strings
// table, numbers become numeric cells, empty cells are left out. A sheet's XML is written as
// bytes into chunks of a megabyte handed to the deflater as they fill, so a sheet of a million
// rows never exists whole, and its cells make no strings for the garbage collector.

import type { SheetCell, SheetRow } from './cells';
import type { Pace } from './pace';
import { type ZipEntry, ZipWriter } from './zip';
import { interfaceError } from '../../ground/errors';

/** Excel's limit, header row included. */
export const XLSX_MAX_ROWS = 1_048_576;

export interface SheetPlan {
  name: string;
  /** Column widths in characters, from the first column on. */
  widths: readonly number[];
  rows: Iterable<SheetRow>;
}

const MAIN_NS = 'http://schemas.openxmlformats.org/spreadsheetml/2006/main';
const REL_NS = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships';
const PKG_REL_NS = 'http://schemas.openxmlformats.org/package/2006/relationships';
const HEAD = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n';
const CT = 'application/vnd.openxmlformats-officedocument.spreadsheetml';
// Enough bytes to make each deflate call worth it, small enough to stay cheap in memory.
const CHUNK_BYTES = 1 << 20;
// More than the longest cell or row tag takes: a reference, a number's text and the markup.
const CELL_ROOM = 128;

// Characters XML 1.0 cannot hold, lone surrogates included: one of them makes the whole file unreadable.
const INVALID_XML = /[\u0000-\u0008\u000b\u000c\u000e-\u001f\ufffe\uffff]|[\ud800-\udbff](?![\udc00-\udfff])|(?<![\ud800-\udbff])[\udc00-\udfff]/g;

export function xmlText(text: string): string {
  return text.replace(INVALID_XML, '\ufffd').replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');
}

export function columnName(index: number): string {
  let name = '';
  for (let n = index + 1; n > 0; n = Math.floor((n - 1) / 26)) name = String.fromCharCode(65 + ((n - 1) % 26)) + name;
  return name;
}

class SharedStrings {
  readonly list: string[] = [];
  private readonly index = new Map<string, number>();
  count = 0;

  id(text: string): number {
    this.count++;
    let i = this.index.get(text);
    if (i === undefined) {
      i = this.list.length;
      this.list.push(text);
      this.index.set(text, i);
    }
    return i;
  }
}

/** The number formats the cells ask for, each with its cell style; style 0 is the plain one. */
class NumberFormats {
  readonly codes: string[] = [];

  style(code: string): number {
    let i = this.codes.indexOf(code);
    if (i < 0) i = this.codes.push(code) - 1;
    return i + 1;
  }
}

// Custom number formats are numbered from 164; the ones below are built in.
const FIRST_CUSTOM_FORMAT = 164;

const encoder = new TextEncoder();

/** Bytes of one part, in chunks handed to the zip entry as they fill. */
class PartWriter {
  private chunk: Uint8Array<ArrayBuffer> = new Uint8Array(CHUNK_BYTES);
  private at = 0;

  constructor(private readonly file: ZipEntry) {}

  /** Room for `n` more bytes; hands the chunk over first when it lacks them. */
  async room(n: number): Promise<void> {
    if (this.at + n <= this.chunk.length) return;
    await this.flush();
    if (n > this.chunk.length) this.chunk = new Uint8Array(n);
  }

  private async flush(): Promise<void> {
    if (this.at === 0) return;
    const full = this.chunk.subarray(0, this.at);
    this.chunk = new Uint8Array(Math.max(CHUNK_BYTES, this.chunk.length));
    this.at = 0;
    await this.file.push(full);
  }

  /** Any text; ASCII is copied byte by byte, the rest goes through the encoder. Needs room for 3 bytes a character. */
  put(text: string): void {
    const { chunk } = this;
    let at = this.at;
    for (let i = 0; i < text.length; i++) {
      const code = text.charCodeAt(i);
      if (code >= 0x80) {
        this.at = at + encoder.encodeInto(text.slice(i), chunk.subarray(at)).written;
        return;
      }
      chunk[at++] = code;
    }
    this.at = at;
  }

  /** A number as XML text: integers digit by digit, the rest as JavaScript writes them. */
  number(value: number): void {
    if (!Number.isInteger(value) || value < 0 || value > 0x7fffffff) {
      this.put(String(value));
      return;
    }
    const { chunk } = this;
    let digits = 1;
    for (let v = value; v >= 10; v = (v / 10) | 0) digits++;
    let at = this.at + digits;
    this.at = at;
    let v = value;
    do {
      chunk[--at] = 48 + (v % 10);
      v = (v / 10) | 0;
    } while (v > 0);
  }

  /** Text of any length, in pieces that fit. */
  async text(text: string): Promise<void> {
    const piece = CHUNK_BYTES / 4;
    for (let i = 0; i < text.length;) {
      // A piece never ends between the halves of a surrogate pair.
      let end = Math.min(i + piece, text.length);
      if (end < text.length && text.charCodeAt(end - 1) >= 0xd800 && text.charCodeAt(end - 1) < 0xdc00) end++;
      await this.room(3 * (end - i));
      this.put(end - i === text.length ? text : text.slice(i, end));
      i = end;
    }
  }

  async close(): Promise<void> {
    await this.flush();
    await this.file.close();
  }
}

export class XlsxPackage {
  private readonly zip: ZipWriter;
  private readonly strings = new SharedStrings();
  private readonly formats = new NumberFormats();
  private readonly columns: string[] = [];

  constructor(private readonly mtime: Date) {
    this.zip = new ZipWriter(mtime);
  }

  private column(i: number): string {
    while (this.columns.length <= i) this.columns.push(columnName(this.columns.length));
    return this.columns[i];
  }

  private async whole(name: string, text: string): Promise<void> {
    const out = new PartWriter(this.zip.entry(name));
    await out.text(text);
    await out.close();
  }

  /** A cell names its place only after a gap; otherwise it follows the previous one. */
  private cell(out: PartWriter, value: NonNullable<SheetCell>, c: number, r: number, gap: boolean): void {
    out.put('<c');
    if (gap) {
      out.put(' r="');
      out.put(this.column(c));
      out.number(r);
      out.put('"');
    }
    if (typeof value === 'number') {
      out.put('><v>');
      out.number(value);
    } else if (typeof value === 'string') {
      out.put(' t="s"><v>');
      out.number(this.strings.id(value));
    } else {
      out.put(' s="');
      out.number(this.formats.style(value.format));
      out.put('"><v>');
      out.number(value.value);
    }
    out.put('</v></c>');
  }

  /** Writes every part; the sheets in order, each read once from its rows. */
  async write(sheets: readonly SheetPlan[], pace?: Pace): Promise<Uint8Array> {
    await this.whole('[Content_Types].xml', contentTypes(sheets.length));
    await this.whole('_rels/.rels', rootRels());
    await this.whole(
      'docProps/app.xml',
      `${HEAD}<Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/extended-properties"><Application>Vireta</Application></Properties>`,
    );
    await this.whole('docProps/core.xml', coreProps(this.mtime));
    await this.whole('xl/workbook.xml', workbook(sheets.map((s) => s.name)));
    await this.whole('xl/_rels/workbook.xml.rels', workbookRels(sheets.length));
    for (const [i, sheet] of sheets.entries()) await this.sheet(`xl/worksheets/sheet${i + 1}.xml`, sheet, pace);
    // After the sheets: they name the number formats they use.
    await this.whole('xl/styles.xml', styles(this.formats.codes));
    const sst = new PartWriter(this.zip.entry('xl/sharedStrings.xml'));
    await sst.text(`${HEAD}<sst xmlns="${MAIN_NS}" count="${this.strings.count}" uniqueCount="${this.strings.list.length}">`);
    for (const text of this.strings.list) {
      const space = /^\s|\s$/.test(text) ? ' xml:space="preserve"' : '';
      await sst.text(`<si><t${space}>${xmlText(text)}</t></si>`);
    }
    await sst.text('</sst>');
    await sst.close();
    return this.zip.finish();
  }

  private async sheet(name: string, plan: SheetPlan, pace?: Pace): Promise<void> {
    const out = new PartWriter(this.zip.entry(name));
    await out.text(`${HEAD}<worksheet xmlns="${MAIN_NS}" xmlns:r="${REL_NS}">`);
    if (plan.widths.length > 0) {
      await out.text(`<cols>${plan.widths.map((w, i) => `<col min="${i + 1}" max="${i + 1}" width="${w}" customWidth="1"/>`).join('')}</cols>`);
    }
    await out.text('<sheetData>');
    let r = 0;
    for (const row of plan.rows) {
      r++;
      if (r > XLSX_MAX_ROWS) throw interfaceError(`La hoja «${plan.name}» supera las ${XLSX_MAX_ROWS} filas que admite un libro XLSX`);
      await out.room(CELL_ROOM * (row.length + 1));
      // An empty row is kept by leaving its number unused: the row opens at its first cell.
      let open = false;
      let gap = false;
      for (let c = 0; c < row.length; c++) {
        const value = row[c];
        const number = typeof value === 'object' && value !== null ? value.value : value;
        if (value === null || value === '' || (typeof number === 'number' && !Number.isFinite(number))) gap = true;
        else {
          if (!open) {
            out.put('<row r="');
            out.number(r);
            out.put('">');
            open = true;
          }
          this.cell(out, value, c, r, gap);
          gap = false;
        }
      }
      if (open) out.put('</row>');
      if (pace && r % 2048 === 0) await pace();
    }
    await out.text('</sheetData></worksheet>');
    await out.close();
  }
}

function contentTypes(sheets: number): string {
  const overrides = [
    `<Override PartName="/xl/workbook.xml" ContentType="${CT}.sheet.main+xml"/>`,
    ...Array.from({ length: sheets }, (_, i) => `<Override PartName="/xl/worksheets/sheet${i + 1}.xml" ContentType="${CT}.worksheet+xml"/>`),
    `<Override PartName="/xl/sharedStrings.xml" ContentType="${CT}.sharedStrings+xml"/>`,
    `<Override PartName="/xl/styles.xml" ContentType="${CT}.styles+xml"/>`,
    '<Override PartName="/docProps/core.xml" ContentType="application/vnd.openxmlformats-package.core-properties+xml"/>',
    '<Override PartName="/docProps/app.xml" ContentType="application/vnd.openxmlformats-officedocument.extended-properties+xml"/>',
  ];
  return `${HEAD}<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/>${overrides.join('')}</Types>`;
}

function rootRels(): string {
  const rel = (id: number, type: string, target: string) => `<Relationship Id="rId${id}" Type="${type}" Target="${target}"/>`;
  return `${HEAD}<Relationships xmlns="${PKG_REL_NS}">${[
    rel(1, `${REL_NS}/officeDocument`, 'xl/workbook.xml'),
    rel(2, 'http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties', 'docProps/core.xml'),
    rel(3, `${REL_NS}/extended-properties`, 'docProps/app.xml'),
  ].join('')}</Relationships>`;
}

function coreProps(mtime: Date): string {
  const at = mtime.toISOString().replace(/\.\d{3}Z$/, 'Z');
  return `${HEAD}<cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:dcterms="http://purl.org/dc/terms/" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"><dc:creator>Vireta</dc:creator><dcterms:created xsi:type="dcterms:W3CDTF">${at}</dcterms:created><dcterms:modified xsi:type="dcterms:W3CDTF">${at}</dcterms:modified></cp:coreProperties>`;
}

function workbook(names: readonly string[]): string {
  const sheets = names.map((n, i) => `<sheet name="${xmlText(n)}" sheetId="${i + 1}" r:id="rId${i + 1}"/>`).join('');
  return `${HEAD}<workbook xmlns="${MAIN_NS}" xmlns:r="${REL_NS}"><sheets>${sheets}</sheets></workbook>`;
}

function workbookRels(sheets: number): string {
  const rels = Array.from(
    { length: sheets },
    (_, i) => `<Relationship Id="rId${i + 1}" Type="${REL_NS}/worksheet" Target="worksheets/sheet${i + 1}.xml"/>`,
  );
  rels.push(`<Relationship Id="rId${sheets + 1}" Type="${REL_NS}/styles" Target="styles.xml"/>`);
  rels.push(`<Relationship Id="rId${sheets + 2}" Type="${REL_NS}/sharedStrings" Target="sharedStrings.xml"/>`);
  return `${HEAD}<Relationships xmlns="${PKG_REL_NS}">${rels.join('')}</Relationships>`;
}

function styles(formats: readonly string[]): string {
  const numFmts =
    formats.length === 0
      ? ''
      : `<numFmts count="${formats.length}">${formats
          .map((code, i) => `<numFmt numFmtId="${FIRST_CUSTOM_FORMAT + i}" formatCode="${xmlText(code)}"/>`)
          .join('')}</numFmts>`;
  const xfs = [
    '<xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>',
    ...formats.map((_, i) => `<xf numFmtId="${FIRST_CUSTOM_FORMAT + i}" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/>`),
  ];
  return `${HEAD}<styleSheet xmlns="${MAIN_NS}">${numFmts}<fonts count="1"><font><sz val="11"/><name val="Calibri"/><family val="2"/></font></fonts><fills count="2"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill></fills><borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders><cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs><cellXfs count="${xfs.length}">${xfs.join('')}</cellXfs><cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles></styleSheet>`;
}
