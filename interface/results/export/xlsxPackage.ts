// Writes an XLSX package (SpreadsheetML in a zip) row by row. Texts go to the shared-strings
// table, numbers become numeric cells, empty cells are left out. Sheets are streamed
// through fflate's deflater, so a sheet of a million rows never exists as one string.

import type { SheetCell, SheetRow } from './cells';
import type { Pace } from './pace';
import { ZipWriter } from './zip';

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
// Enough text to make each deflate call worth it, small enough to stay cheap in memory.
const CHUNK_CHARS = 1 << 16;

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

export class XlsxPackage {
  private readonly zip: ZipWriter;
  private readonly encoder = new TextEncoder();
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

  private entry(name: string): { write: (text: string) => void; close: () => void } {
    const file = this.zip.entry(name);
    let pending = '';
    return {
      write: (text) => {
        pending += text;
        if (pending.length >= CHUNK_CHARS) {
          file.push(this.encoder.encode(pending));
          pending = '';
        }
      },
      close: () => file.push(this.encoder.encode(pending), true),
    };
  }

  private whole(name: string, text: string): void {
    const out = this.entry(name);
    out.write(text);
    out.close();
  }

  /** A cell names its place only after a gap; otherwise it follows the previous one. */
  private cell(value: NonNullable<SheetCell>, c: number, r: number, gap: boolean): string {
    const ref = gap ? ` r="${this.column(c)}${r}"` : '';
    if (typeof value === 'number') return `<c${ref}><v>${value}</v></c>`;
    if (typeof value === 'string') return `<c${ref} t="s"><v>${this.strings.id(value)}</v></c>`;
    return `<c${ref} s="${this.formats.style(value.format)}"><v>${value.value}</v></c>`;
  }

  /** Writes every part; the sheets in order, each read once from its rows. */
  async write(sheets: readonly SheetPlan[], pace?: Pace): Promise<Uint8Array> {
    this.whole('[Content_Types].xml', contentTypes(sheets.length));
    this.whole('_rels/.rels', rootRels());
    this.whole(
      'docProps/app.xml',
      `${HEAD}<Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/extended-properties"><Application>Vireta</Application></Properties>`,
    );
    this.whole('docProps/core.xml', coreProps(this.mtime));
    this.whole('xl/workbook.xml', workbook(sheets.map((s) => s.name)));
    this.whole('xl/_rels/workbook.xml.rels', workbookRels(sheets.length));
    for (const [i, sheet] of sheets.entries()) await this.sheet(`xl/worksheets/sheet${i + 1}.xml`, sheet, pace);
    // After the sheets: they name the number formats they use.
    this.whole('xl/styles.xml', styles(this.formats.codes));
    const sst = this.entry('xl/sharedStrings.xml');
    sst.write(`${HEAD}<sst xmlns="${MAIN_NS}" count="${this.strings.count}" uniqueCount="${this.strings.list.length}">`);
    for (const text of this.strings.list) {
      const space = /^\s|\s$/.test(text) ? ' xml:space="preserve"' : '';
      sst.write(`<si><t${space}>${xmlText(text)}</t></si>`);
    }
    sst.write('</sst>');
    sst.close();
    return this.zip.finish();
  }

  private async sheet(name: string, plan: SheetPlan, pace?: Pace): Promise<void> {
    const out = this.entry(name);
    out.write(`${HEAD}<worksheet xmlns="${MAIN_NS}" xmlns:r="${REL_NS}">`);
    if (plan.widths.length > 0) {
      out.write('<cols>');
      plan.widths.forEach((w, i) => out.write(`<col min="${i + 1}" max="${i + 1}" width="${w}" customWidth="1"/>`));
      out.write('</cols>');
    }
    out.write('<sheetData>');
    let r = 0;
    for (const row of plan.rows) {
      r++;
      if (r > XLSX_MAX_ROWS) throw new Error(`La hoja «${plan.name}» supera las ${XLSX_MAX_ROWS} filas que admite un libro XLSX`);
      let cells = '';
      let gap = false;
      for (let c = 0; c < row.length; c++) {
        const value = row[c];
        const number = typeof value === 'object' && value !== null ? value.value : value;
        if (value === null || value === '' || (typeof number === 'number' && !Number.isFinite(number))) gap = true;
        else {
          cells += this.cell(value, c, r, gap);
          gap = false;
        }
      }
      // An empty row is kept by leaving its number unused.
      if (cells !== '') out.write(`<row r="${r}">${cells}</row>`);
      if (pace && r % 2048 === 0) await pace();
    }
    out.write('</sheetData></worksheet>');
    out.close();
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
