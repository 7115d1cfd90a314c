// Reads exported files back with the programs people open them in (Debian's packages):
// openpyxl and LibreOffice Calc for the workbook, qpdf and poppler for the PDF, GDAL for
// GeoJSON, ImageJ's ROI Manager for the ROI sets, Python's csv and zipfile. Node only: the
// export tests and the end-to-end tests call it with files on disk.

import { spawnSync, type SpawnSyncReturns } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, join } from 'node:path';

export const IJ_JAR = '/usr/share/java/ij.jar';

function run(command: string, args: string[], options: { env?: NodeJS.ProcessEnv; input?: string; timeout?: number } = {}): SpawnSyncReturns<string> {
  return spawnSync(command, args, { encoding: 'utf8', maxBuffer: 1 << 28, timeout: options.timeout ?? 300_000, ...options });
}

function ran(result: SpawnSyncReturns<string>, what: string): string {
  if (result.error) throw new Error(`${what}: ${result.error.message}`);
  if (result.status !== 0) throw new Error(`${what} ended with ${result.status ?? result.signal}:\n${result.stderr}${result.stdout}`);
  return result.stdout;
}

const found = (command: string, args: string[]) => run(command, args, { timeout: 30_000 }).status === 0;

// Debian's Python modules sit beside the system interpreter, which a version manager's python3 may hide.
const PYTHON = ['python3', '/usr/bin/python3'].find((p) => found(p, ['-c', 'import openpyxl']));

/** Each tool the checks use, and the Debian package that brings it. */
export const TOOLS = {
  openpyxl: { package: 'python3-openpyxl', ok: PYTHON !== undefined },
  libreoffice: { package: 'libreoffice-calc-nogui', ok: found('soffice', ['--version']) },
  qpdf: { package: 'qpdf', ok: found('qpdf', ['--version']) },
  poppler: { package: 'poppler-utils', ok: found('pdftotext', ['-v']) },
  gdal: { package: 'gdal-bin', ok: found('ogrinfo', ['--version']) },
  imagej: { package: 'imagej', ok: existsSync(IJ_JAR) && found('java', ['-version']) },
  xvfb: { package: 'xvfb', ok: found('which', ['xvfb-run']) },
  unzip: { package: 'unzip', ok: found('unzip', ['-v']) },
};

export type ToolName = keyof typeof TOOLS;

/** The packages of the tools not found, empty when all are there. */
export function missingTools(names: readonly ToolName[] = Object.keys(TOOLS) as ToolName[]): string[] {
  return names.filter((n) => !TOOLS[n].ok).map((n) => TOOLS[n].package);
}

function python(script: string, args: string[]): string {
  if (!PYTHON) throw new Error('python3-openpyxl is not installed');
  return ran(run(PYTHON, ['-c', script, ...args]), 'python3');
}

export interface WorkbookCell {
  value: string | number | null;
  /** openpyxl's type: "n" number, "s" text. */
  type: string;
  /** The number format, "General" unless one was set. */
  format: string;
}

export interface WorkbookSheet {
  name: string;
  widths: Record<string, number>;
  rows: WorkbookCell[][];
}

const READ_WORKBOOK = `
import json, sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
out = []
for ws in wb.worksheets:
    rows = [[{"value": c.value, "type": c.data_type, "format": c.number_format} for c in row] for row in ws.iter_rows()]
    widths = {k: v.width for k, v in ws.column_dimensions.items()}
    out.append({"name": ws.title, "widths": widths, "rows": rows})
print(json.dumps(out))
`;

/** Every sheet as openpyxl reads it. */
export function readWorkbook(path: string): WorkbookSheet[] {
  return JSON.parse(python(READ_WORKBOOK, [path])) as WorkbookSheet[];
}

/** Sheet name → rows of texts, from LibreOffice Calc converting every sheet to CSV. */
export function calcSheets(path: string): Map<string, string[][]> {
  const dir = mkdtempSync(join(tmpdir(), 'vireta-calc-'));
  try {
    const profile = `file://${join(dir, 'profile')}`;
    const filter = 'csv:Text - txt - csv (StarCalc):59,34,76,1,,0,false,true,false,false,false,-1';
    ran(run('soffice', [`-env:UserInstallation=${profile}`, '--headless', '--convert-to', filter, '--outdir', join(dir, 'out'), path]), 'soffice');
    const stem = basename(path).replace(/\.[^.]*$/, '');
    const sheets = new Map<string, string[][]>();
    for (const file of readdirSync(join(dir, 'out'))) {
      const text = readFileSync(join(dir, 'out', file), 'utf8');
      sheets.set(file.slice(stem.length + 1, -4), readCsvText(text));
    }
    return sheets;
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

/**
 * CSV files as LibreOffice Calc imports them with the given separators ("59" semicolon,
 * "44/59" comma and semicolon, as people set the import dialog), in the es-AR locale so a
 * decimal comma reads as one; one Calc run for all the files, each read back by openpyxl.
 */
export function calcImportCsv(paths: readonly string[], separators: '59' | '44/59'): WorkbookSheet[][] {
  const dir = mkdtempSync(join(tmpdir(), 'vireta-calc-csv-'));
  try {
    const profile = `file://${join(dir, 'profile')}`;
    const filter = `CSV:${separators},34,76,1,,11274`;
    ran(run('soffice', [`-env:UserInstallation=${profile}`, '--headless', `--infilter=${filter}`, '--convert-to', 'xlsx', '--outdir', join(dir, 'out'), ...paths]), 'soffice');
    return paths.map((path) => readWorkbook(join(dir, 'out', basename(path).replace(/\.[^.]*$/, '.xlsx'))));
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

const READ_CSV = `
import csv, json, sys
with open(sys.argv[1], encoding='utf-8-sig', newline='') as f:
    print(json.dumps(list(csv.reader(f, delimiter=';'))))
`;

/** A semicolon CSV file as Python's csv module reads it. */
export function readCsv(path: string): string[][] {
  return JSON.parse(python(READ_CSV, [path])) as string[][];
}

function readCsvText(text: string): string[][] {
  const dir = mkdtempSync(join(tmpdir(), 'vireta-csv-'));
  try {
    writeFileSync(join(dir, 'sheet.csv'), text);
    return readCsv(join(dir, 'sheet.csv'));
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

export interface PdfCheck {
  /** qpdf's verdict. */
  qpdf: string;
  pages: number;
  pageSize: string;
  fonts: string;
  /** pdftotext -layout, pages separated by form feeds. */
  text: string;
}

export function checkPdf(path: string): PdfCheck {
  const qpdf = ran(run('qpdf', ['--check', path]), 'qpdf --check');
  const info = ran(run('pdfinfo', [path]), 'pdfinfo');
  return {
    qpdf,
    pages: Number(/^Pages:\s+(\d+)/m.exec(info)?.[1]),
    pageSize: /^Page size:\s+(.*)$/m.exec(info)?.[1] ?? '',
    fonts: ran(run('pdffonts', [path]), 'pdffonts'),
    text: ran(run('pdftotext', ['-layout', path, '-']), 'pdftotext'),
  };
}

export interface PdfWord {
  page: number;
  text: string;
  xMin: number;
  yMin: number;
}

/** Every word poppler finds, with its page and position (pdftotext -bbox). */
export function pdfWords(path: string): PdfWord[] {
  const out = ran(run('pdftotext', ['-bbox', path, '-']), 'pdftotext -bbox');
  const words: PdfWord[] = [];
  let page = 0;
  for (const line of out.split('\n')) {
    if (line.includes('<page ')) page++;
    const m = /<word xMin="([\d.]+)" yMin="([\d.]+)"[^>]*>(.*)<\/word>/.exec(line);
    if (m) words.push({ page, text: unescapeXml(m[3]), xMin: Number(m[1]), yMin: Number(m[2]) });
  }
  return words;
}

function unescapeXml(text: string): string {
  return text.replace(/&lt;/g, '<').replace(/&gt;/g, '>').replace(/&quot;/g, '"').replace(/&apos;/g, "'").replace(/&amp;/g, '&');
}

export interface OgrLayer {
  count: number;
  /** Each feature's outer ring as [x, y] pairs. */
  rings: [number, number][][];
  /** The "name" field of each feature. */
  names: string[];
}

/** A GeoJSON file as GDAL reads it. */
export function ogrLayer(path: string): OgrLayer {
  const out = ran(run('ogrinfo', ['-ro', '-al', path]), 'ogrinfo');
  const rings = [...out.matchAll(/^\s+POLYGON \(\((.*)\)\)$/gm)].map((m) =>
    m[1].split(',').map((pair) => pair.trim().split(/\s+/).map(Number) as [number, number]),
  );
  const names = [...out.matchAll(/^\s+name \(String\) = (.*)$/gm)].map((m) => m[1]);
  return { count: Number(/^Feature Count: (\d+)/m.exec(out)?.[1]), rings, names };
}

export interface ImageJRoi {
  name: string;
  type: string;
  x: number;
  y: number;
  w: number;
  h: number;
  color: string;
  strokeWidth: number;
}

// The ROI Manager is a window even in batch mode, so ImageJ needs a display (Xvfb) while
// no window is ever shown; the blank picture lets each ROI be selected and measured.
const ROI_MACRO = `
args = split(getArgument(), "\\t");
newImage("lienzo", "8-bit black", parseInt(args[1]), parseInt(args[2]), 1);
roiManager("Open", args[0]);
n = roiManager("count");
print("count\\t" + n);
for (i = 0; i < n; i++) {
  roiManager("select", i);
  Roi.getBounds(x, y, w, h);
  print("roi\\t" + Roi.getName + "\\t" + Roi.getType + "\\t" + x + "\\t" + y + "\\t" + w + "\\t" + h + "\\t" + Roi.getStrokeColor + "\\t" + Roi.getStrokeWidth);
}
`;

/** The ROIs of a RoiSet zip as ImageJ's ROI Manager opens them, on a blank picture of the given size. */
export function imageJRois(zipPath: string, width: number, height: number): ImageJRoi[] {
  const dir = mkdtempSync(join(tmpdir(), 'vireta-ij-'));
  try {
    writeFileSync(join(dir, 'rois.ijm'), ROI_MACRO);
    const args = ['-a', '-s', '-screen 0 640x480x24 -nolisten tcp', 'java', '-jar', IJ_JAR, '-batch', join(dir, 'rois.ijm'), `${zipPath}\t${width}\t${height}`];
    const out = ran(run('xvfb-run', args, { env: { ...process.env, HOME: dir }, timeout: 300_000 }), 'ImageJ');
    const count = Number(/^count\t(\d+)$/m.exec(out)?.[1]);
    const rois = [...out.matchAll(/^roi\t(.*)$/gm)].map((m) => {
      const [name, type, x, y, w, h, color, stroke] = m[1].split('\t');
      return { name, type, x: Number(x), y: Number(y), w: Number(w), h: Number(h), color, strokeWidth: Number(stroke) };
    });
    if (rois.length !== count) throw new Error(`ImageJ listed ${count} ROIs but printed ${rois.length}:\n${out}`);
    return rois;
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

export interface ZipEntry {
  name: string;
  /** 8 deflated, 0 stored. */
  compressType: number;
  flagBits: number;
  dateTime: number[];
  size: number;
}

const READ_ZIP = `
import json, sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    bad = z.testzip()
    if bad is not None:
        sys.exit("corrupt entry: " + bad)
    print(json.dumps([{"name": i.filename, "compressType": i.compress_type, "flagBits": i.flag_bits,
                       "dateTime": list(i.date_time), "size": i.file_size} for i in z.infolist()]))
`;

/** The entries of a zip as Python's zipfile reads them, after testing every CRC. */
export function readZip(path: string): ZipEntry[] {
  return JSON.parse(python(READ_ZIP, [path])) as ZipEntry[];
}

/** The names Info-ZIP's `unzip -l` lists, in a UTF-8 locale as a lab worker's terminal has. */
export function unzipNames(path: string): string[] {
  const out = ran(run('unzip', ['-l', path], { env: { ...process.env, LC_ALL: 'C.UTF-8' } }), 'unzip -l');
  return [...out.matchAll(/^ *\d+ +\d{4}-\d\d-\d\d +\d\d:\d\d {3}(.*)$/gm)].map((m) => m[1]);
}

/** Info-ZIP's test of every entry and of the directory's counts; answers its verdict line. */
export function unzipTest(path: string): string {
  return ran(run('unzip', ['-tq', path]), 'unzip -t').trim();
}

interface CocoDataset {
  categories: { id: number; name: string }[];
  images: { id: number; file_name: string; width: number; height: number }[];
  annotations: { id: number; image_id: number; category_id: number; bbox: number[]; area: number; segmentation: number[][]; iscrowd: number }[];
}

/** What breaks the COCO rules: unique ids, existing images and categories, consistent box, area and polygon. */
export function cocoProblems(text: string): string[] {
  const coco = JSON.parse(text) as CocoDataset;
  const problems: string[] = [];
  const unique = (what: string, ids: number[]) => {
    if (new Set(ids).size !== ids.length) problems.push(`${what} ids are not unique`);
  };
  unique('category', coco.categories.map((c) => c.id));
  unique('image', coco.images.map((i) => i.id));
  unique('annotation', coco.annotations.map((a) => a.id));
  const images = new Map(coco.images.map((i) => [i.id, i]));
  const categories = new Set(coco.categories.map((c) => c.id));
  for (const a of coco.annotations) {
    if (!images.has(a.image_id)) problems.push(`annotation ${a.id}: no image ${a.image_id}`);
    if (!categories.has(a.category_id)) problems.push(`annotation ${a.id}: no category ${a.category_id}`);
    const [x, y, w, h] = a.bbox;
    if (a.bbox.length !== 4 || !(w >= 0 && h >= 0)) problems.push(`annotation ${a.id}: bad bbox ${a.bbox}`);
    // The area is that of the shape inside the box: at most the box, at least an inscribed ellipse.
    if (a.area > w * h + 0.01 || a.area < (Math.PI / 4) * w * h - 0.01) problems.push(`annotation ${a.id}: area ${a.area} does not fit bbox ${a.bbox}`);
    const points = a.segmentation[0] ?? [];
    if (a.segmentation.length !== 1 || points.length < 6 || points.length % 2 !== 0) problems.push(`annotation ${a.id}: bad segmentation`);
    for (let i = 0; i < points.length; i += 2) {
      if (points[i] < x - 0.01 || points[i] > x + w + 0.01 || points[i + 1] < y - 0.01 || points[i + 1] > y + h + 0.01) {
        problems.push(`annotation ${a.id}: point ${points[i]},${points[i + 1]} outside bbox`);
        break;
      }
    }
    if (a.iscrowd !== 0) problems.push(`annotation ${a.id}: iscrowd ${a.iscrowd}`);
  }
  return problems;
}
