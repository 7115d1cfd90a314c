// Reads exported files back with the programs people open them in (Debian's packages):
// openpyxl and LibreOffice Calc for the workbook, qpdf and poppler for the PDF, GDAL for
// GeoJSON, ImageJ's ROI Manager for the ROI sets, Python's csv and zipfile. Node only: the
// export tests and the end-to-end tests call it with files on disk.

import { spawnSync, type SpawnSyncReturns } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';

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

const READ_FILES = `
import csv, json, sys

def workbook(path):
    import openpyxl
    out = []
    for ws in openpyxl.load_workbook(path).worksheets:
        rows = [[{"value": c.value, "type": c.data_type, "format": c.number_format} for c in row] for row in ws.iter_rows()]
        widths = {k: v.width for k, v in ws.column_dimensions.items()}
        out.append({"name": ws.title, "widths": widths, "rows": rows})
    return out

def rows(path):
    with open(path, encoding='utf-8-sig', newline='') as f:
        return list(csv.reader(f, delimiter=';'))

read = {"xlsx": workbook, "csv": rows}
print(json.dumps([read[kind](path) for kind, path in zip(sys.argv[1::2], sys.argv[2::2])]))
`;

/** Workbooks as openpyxl reads them and semicolon CSV files as Python's csv module reads them, in one Python run. */
function readFiles(files: readonly { kind: 'xlsx' | 'csv'; path: string }[]): unknown[] {
  if (files.length === 0) return [];
  return JSON.parse(
    python(
      READ_FILES,
      files.flatMap((f) => [f.kind, f.path]),
    ),
  ) as unknown[];
}

/** Every sheet of each workbook as openpyxl reads it, in one Python run. */
export function readWorkbooks(paths: readonly string[]): WorkbookSheet[][] {
  return readFiles(paths.map((path) => ({ kind: 'xlsx', path }))) as WorkbookSheet[][];
}

/** Every sheet as openpyxl reads it. */
export function readWorkbook(path: string): WorkbookSheet[] {
  return readWorkbooks([path])[0];
}

/** A semicolon CSV file as Python's csv module reads it. */
export function readCsv(path: string): string[][] {
  return readFiles([{ kind: 'csv', path }])[0] as string[][];
}

/**
 * What Calc is to read: a workbook whose every sheet it writes out as CSV (the cells' values,
 * or with `shown` their texts as Calc shows them), or a CSV file it imports.
 */
export type CalcRead = { workbook: string; shown?: boolean } | { csv: string; separators: CsvSeparators };

/**
 * The CSV import's separators as people set the import dialog: "59" semicolon, "44/59" comma and
 * semicolon, "9/44/59" tab, comma and semicolon (the dialog's default).
 */
export type CsvSeparators = '59' | '44/59' | '9/44/59';

/** A workbook as Calc read it: sheet name → rows of texts. */
export type CalcSheets = Map<string, string[][]>;

// LibreOffice takes one input filter per start, and a start costs seconds (tens on a busy
// machine), so one start runs every conversion: a macro in a prepared profile loads each
// file with its own filter and stores what Calc made of it.
const CONVERT_MACRO = `
Function Prop(name As String, value As Variant) As Object
  Dim p As New com.sun.star.beans.PropertyValue
  p.Name = name
  p.Value = value
  Prop = p
End Function

Sub Convert(jobs As String, report As String)
  Dim f As Integer, r As Integer, line As String, parts As Variant, doc As Object
  r = FreeFile
  Open report For Output As #r
  On Error GoTo failed
  f = FreeFile
  Open jobs For Input As #f
  Do While Not EOF(f)
    Line Input #f, line
    parts = Split(line, Chr(9))
    doc = StarDesktop.loadComponentFromURL(parts(0), "_blank", 0, Array(Prop("Hidden", True), Prop("FilterName", parts(1)), Prop("FilterOptions", parts(2))))
    doc.storeToURL(parts(3), Array(Prop("FilterName", parts(4)), Prop("FilterOptions", parts(5))))
    doc.close(True)
    Print #r, "done" & Chr(9) & parts(3)
  Loop
  Close #f
  GoTo finish
failed:
  Print #r, "error" & Chr(9) & Error$ & " (line " & Erl & ")"
finish:
  Close #r
  StarDesktop.terminate()
End Sub
`;

const xmlText = (text: string) => text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');

/** A fresh profile that counts as set up (so no presets overwrite it) and holds the macro. */
function calcProfile(dir: string): string {
  const user = join(dir, 'profile', 'user');
  const basic = join(user, 'basic');
  mkdirSync(join(basic, 'Standard'), { recursive: true });
  const head = '<?xml version="1.0" encoding="UTF-8"?>\n';
  writeFileSync(
    join(user, 'registrymodifications.xcu'),
    `${head}<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">\n` +
      '<item oor:path="/org.openoffice.Setup/Office"><prop oor:name="ooSetupInstCompleted" oor:op="fuse"><value>true</value></prop></item>\n' +
      // Shown texts are those of an en-US Calc whatever the machine's locale.
      '<item oor:path="/org.openoffice.Setup/L10N"><prop oor:name="ooSetupSystemLocale" oor:op="fuse"><value>en-US</value></prop></item>\n</oor:items>\n',
  );
  const library = `${head}<!DOCTYPE library:libraries PUBLIC "-//OpenOffice.org//DTD OfficeDocument 1.0//EN" "libraries.dtd">\n`;
  for (const kind of ['script', 'dialog']) {
    writeFileSync(
      join(basic, `${kind}.xlc`),
      `${library}<library:libraries xmlns:library="http://openoffice.org/2000/library" xmlns:xlink="http://www.w3.org/1999/xlink">\n <library:library library:name="Standard" library:link="false"/>\n</library:libraries>\n`,
    );
  }
  writeFileSync(
    join(basic, 'Standard', 'script.xlb'),
    `${head}<!DOCTYPE library:library PUBLIC "-//OpenOffice.org//DTD OfficeDocument 1.0//EN" "library.dtd">\n<library:library xmlns:library="http://openoffice.org/2000/library" library:name="Standard" library:readonly="false" library:passwordprotected="false">\n <library:element library:name="Vireta"/>\n</library:library>\n`,
  );
  writeFileSync(
    join(basic, 'Standard', 'dialog.xlb'),
    `${head}<!DOCTYPE library:library PUBLIC "-//OpenOffice.org//DTD OfficeDocument 1.0//EN" "library.dtd">\n<library:library xmlns:library="http://openoffice.org/2000/library" library:name="Standard" library:readonly="false" library:passwordprotected="false"/>\n`,
  );
  writeFileSync(
    join(basic, 'Standard', 'Vireta.xba'),
    `${head}<!DOCTYPE script:module PUBLIC "-//OpenOffice.org//DTD OfficeDocument 1.0//EN" "module.dtd">\n<script:module xmlns:script="http://openoffice.org/2000/script" script:name="Vireta" script:language="StarBasic">${xmlText(CONVERT_MACRO)}</script:module>\n`,
  );
  return pathToFileURL(join(dir, 'profile')).href;
}

const CALC_CSV = 'Text - txt - csv (StarCalc)';
const XLSX = 'Calc Office Open XML';
// Sheet -1 writes every sheet to its own file, named "<stem>-<sheet>.csv".
const SHEETS_AS_CSV = '59,34,76,1,,0,false,true,false,false,false,-1';
const SHEETS_AS_SHOWN = '59,34,76,1,,0,false,true,true,false,false,-1';

/**
 * Reads each file with LibreOffice Calc, in one start for all: a workbook comes back as its
 * sheets' texts, a CSV file as the workbook Calc imported (in the es-AR locale, so a decimal
 * comma reads as one), read by openpyxl.
 */
export function calcRead(reads: readonly CalcRead[]): (CalcSheets | WorkbookSheet[])[] {
  const dir = mkdtempSync(join(tmpdir(), 'vireta-calc-'));
  try {
    const profile = calcProfile(dir);
    const jobs = reads.map((read, i) => {
      const out = join(dir, 'out', String(i));
      mkdirSync(out, { recursive: true });
      return 'workbook' in read
        ? [
            pathToFileURL(read.workbook).href,
            XLSX,
            '',
            pathToFileURL(join(out, 'libro.csv')).href,
            CALC_CSV,
            read.shown ? SHEETS_AS_SHOWN : SHEETS_AS_CSV,
          ]
        : [pathToFileURL(read.csv).href, CALC_CSV, `${read.separators},34,76,1,,11274`, pathToFileURL(join(out, 'libro.xlsx')).href, XLSX, ''];
    });
    writeFileSync(join(dir, 'jobs.txt'), jobs.map((job) => job.join('\t')).join('\n') + '\n');
    const report = join(dir, 'report.txt');
    const macro = `macro:///Standard.Vireta.Convert("${join(dir, 'jobs.txt')}","${report}")`;
    const result = run('soffice', [`-env:UserInstallation=${profile}`, '--headless', '--norestore', macro]);
    ran(result, 'soffice');
    const done = existsSync(report) ? readFileSync(report, 'utf8') : '';
    if (/^error\t/m.test(done) || done.trim().split('\n').length !== jobs.length) {
      throw new Error(`LibreOffice did not convert every file:\n${done}${result.stderr}`);
    }
    const files = reads.map((read, i) => {
      const out = join(dir, 'out', String(i));
      return 'workbook' in read
        ? readdirSync(out).map((file) => ({ kind: 'csv' as const, path: join(out, file), sheet: file.slice('libro-'.length, -'.csv'.length) }))
        : [{ kind: 'xlsx' as const, path: join(out, 'libro.xlsx'), sheet: '' }];
    });
    const contents = readFiles(files.flat());
    let next = 0;
    return files.map((group, i) => {
      const read = group.map(() => contents[next++]);
      if ('workbook' in reads[i]) return new Map(group.map((file, k) => [file.sheet, read[k] as string[][]]));
      return read[0] as WorkbookSheet[];
    });
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

/** Sheet name → rows of texts, from LibreOffice Calc writing every sheet as CSV. */
export function calcSheets(path: string): CalcSheets {
  return calcRead([{ workbook: path }])[0] as CalcSheets;
}

/** CSV files as LibreOffice Calc imports them with the given separators, each read back by openpyxl. */
export function calcImportCsv(paths: readonly string[], separators: CsvSeparators): WorkbookSheet[][] {
  return calcRead(paths.map((csv) => ({ csv, separators }))) as WorkbookSheet[][];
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
  return text
    .replace(/&lt;/g, '<')
    .replace(/&gt;/g, '>')
    .replace(/&quot;/g, '"')
    .replace(/&apos;/g, "'")
    .replace(/&amp;/g, '&');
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
    const args = [
      '-a',
      '-s',
      '-screen 0 640x480x24 -nolisten tcp',
      'java',
      '-jar',
      IJ_JAR,
      '-batch',
      join(dir, 'rois.ijm'),
      `${zipPath}\t${width}\t${height}`,
    ];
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
  unique(
    'category',
    coco.categories.map((c) => c.id),
  );
  unique(
    'image',
    coco.images.map((i) => i.id),
  );
  unique(
    'annotation',
    coco.annotations.map((a) => a.id),
  );
  const images = new Map(coco.images.map((i) => [i.id, i]));
  const categories = new Set(coco.categories.map((c) => c.id));
  for (const a of coco.annotations) {
    if (!images.has(a.image_id)) problems.push(`annotation ${a.id}: no image ${a.image_id}`);
    if (!categories.has(a.category_id)) problems.push(`annotation ${a.id}: no category ${a.category_id}`);
    const [x, y, w, h] = a.bbox;
    if (a.bbox.length !== 4 || !(w >= 0 && h >= 0)) problems.push(`annotation ${a.id}: bad bbox ${a.bbox}`);
    // The area is that of the shape inside the box: at most the box, at least an inscribed ellipse.
    if (a.area > w * h + 0.01 || a.area < (Math.PI / 4) * w * h - 0.01)
      problems.push(`annotation ${a.id}: area ${a.area} does not fit bbox ${a.bbox}`);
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
