// @vitest-environment node
// The exported files opened by the programs people open them in. In CI a missing program
// fails the suite (scripts/setup installs them), and so it does under scripts/test; elsewhere
// its checks are skipped.

import { unzipSync } from 'fflate';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { summarizeAnalysis } from '../summary/summary';
import { buildAnnotationFile } from './annotations';
import type { Table } from './cells';
import { cocoText } from './coco';
import { buildCsv } from './csv';
import { fixtureProject } from './exportFixtures.testkit';
import { shapePolygon } from './geometry';
import { uniqueImageNames } from './names';
import { buildPdfReport } from './pdf';
import { annotationSourcesFromAnalysis, type AnnotationImage } from './sources';
import { perImageTable, summaryTable } from './tables';
import {
  type CalcSheets,
  type ToolName,
  type WorkbookSheet,
  calcRead,
  checkPdf,
  cocoProblems,
  imageJRois,
  missingTools,
  ogrLayer,
  pdfWords,
  readCsv,
  readWorkbook,
  readWorkbooks,
  readZip,
  unzipNames,
  unzipTest,
} from './toolChecks.testkit';
import { buildWorkbook } from './workbook';
import { zipFiles } from './zip';

const NOW = Date.UTC(2026, 5, 7, 12, 30);
const SLOW = 180_000;
let dir = '';

beforeAll(() => {
  dir = mkdtempSync(join(tmpdir(), 'vireta-export-tools-'));
});
afterAll(() => {
  if (dir) rmSync(dir, { recursive: true, force: true });
});

/** Runs the group when its tools are installed; in CI a missing tool is a failure, not a skip. */
function withTools(names: ToolName[], title: string, body: () => void): void {
  const missing = missingTools(names);
  describe.skipIf(missing.length > 0 && !process.env.CI && !process.env.VIRETA_REQUIRE_TOOLS)(title, () => {
    beforeAll(() => {
      if (missing.length > 0) throw new Error(`Missing Debian packages: ${missing.join(' ')} (scripts/setup installs them)`);
    });
    body();
  });
}

function write(name: string, bytes: Uint8Array): string {
  const path = join(dir, name);
  writeFileSync(path, bytes);
  return path;
}

/** A full analysis: every sheet exists, names that look like formulas and need quoting. */
function fullAnalysis() {
  const project = fixtureProject({
    images: 6,
    perImage: 25,
    meta: true,
    audit: true,
    reference: true,
    pixelSizeUm: 0.4,
    failed: true,
    names: ['=HYPERLINK("http://x";"y").png', 'célula;{i}.tif', 'campo_{i}.png'],
  });
  // Far fewer cells in the treated images, so the groups' test reads "p < 0,001".
  project.analyses[0].images.forEach((image, i) => {
    if (i % 2 === 1) image.detections.slice(i === 1 ? 9 : 10).forEach((d) => (d.deleted = true));
  });
  return { project, summary: summarizeAnalysis(project.analyses[0], project.labels) };
}

/**
 * A lab's analysis as people name things: a label holding a comma, a group in Greek, names with
 * accents and spaces, a calibration of 0.325 µm/px, and a cell whose label was deleted later.
 * Its five fields and a well make the per-image table fourteen columns wide; an image in
 * Hebrew, an operator in Arabic and one whose name was pasted with a tab.
 */
function labAnalysis() {
  const project = fixtureProject({
    images: 4,
    perImage: 14,
    pixelSizeUm: 0.325,
    names: ['tratado {i}.png', 'Campo grande de linfocitos activados {i}.tif', 'שדה {i}.tif', 'célula {i}.png'],
  });
  project.name = 'תאי T · Linfocitos TNF-α';
  project.labels = [project.labels[0], { ...project.labels[1], name: 'Muertas, apoptóticas' }];
  project.metaFields = ['Condición', 'Réplica', 'Tiempo', 'Dosis', 'Operador'];
  const analysis = project.analyses[0];
  analysis.name = 'ניסוי שלישי';
  analysis.labelsSnapshot = project.labels;
  analysis.images.forEach((image, i) => {
    image.well = `B${i + 2}`;
    image.meta = {
      Condición: i % 2 === 0 ? 'Control' : 'TNF-α 10 ng/mL',
      Réplica: String(i + 1),
      Tiempo: '24 h',
      Dosis: '15,3',
      Operador: i === 1 ? 'Ana\tPérez' : 'سارة',
    };
  });
  analysis.images[1].detections[0].labelId = 'l_borrada';
  // Totals that differ within a group, so the Welch test has figures.
  analysis.images[0].detections[1].deleted = true;
  return { project, summary: summarizeAnalysis(analysis, project.labels) };
}

const column = (rows: (string | number | null)[][], name: string) => {
  const c = rows[0].indexOf(name);
  expect(c, name).toBeGreaterThan(0);
  return rows.map((row) => row[c]);
};

const describeColumn = (values: (string | number | null)[]) => {
  const v = values.filter((x): x is number => typeof x === 'number');
  const mean = v.reduce((a, b) => a + b, 0) / v.length;
  return { mean, sd: Math.sqrt(v.reduce((a, b) => a + (b - mean) ** 2, 0) / (v.length - 1)) };
};

const asText = (table: Table) => table.map((row) => row.map((c) => (c === null ? '' : String(c))));

// LibreOffice starts once for every file it reads here, and openpyxl once for the workbooks.
withTools(['openpyxl', 'libreoffice'], 'the workbook and the CSV in openpyxl and LibreOffice Calc', () => {
  const full = fullAnalysis();
  const split = { project: fixtureProject({ images: 4, perImage: 30 }) } as ReturnType<typeof fullAnalysis>;
  split.summary = summarizeAnalysis(split.project.analyses[0], split.project.labels);
  const lab = labAnalysis();
  let books: WorkbookSheet[][] = [];
  let calc: CalcSheets[] = [];
  let csvImports: WorkbookSheet[][] = [];
  // The last is the import dialog's own default: tab, comma and semicolon.
  const SEPARATORS = ['59', '44/59', '9/44/59'] as const;

  beforeAll(async () => {
    const informe = write('informe.xlsx', await buildWorkbook(full.project, full.summary, { prices: {}, now: NOW }));
    const dividido = write('dividido.xlsx', await buildWorkbook(split.project, split.summary, { prices: {}, now: NOW, maxSheetRows: 41 }));
    const csv = write('conteo-lab.csv', buildCsv(lab.summary, lab.project));
    books = readWorkbooks([informe, dividido]);
    const read = calcRead([
      { workbook: informe },
      { workbook: dividido },
      { workbook: informe, shown: true },
      ...SEPARATORS.map((separators) => ({ csv, separators })),
    ]);
    calc = read.slice(0, 3) as CalcSheets[];
    csvImports = read.slice(3) as WorkbookSheet[][];
  }, SLOW);

  it('has the nine sheets, the widths, numeric and text cells, and the same numbers in both', () => {
    const { project, summary } = full;
    const sheets = books[0];
    const names = ['Resumen', 'Por imagen', 'Detecciones', 'Tamaño', 'Trazabilidad', 'Costo', 'Auditoría', 'Grupos', 'Precisión'];
    expect(sheets.map((s) => s.name)).toEqual(names);
    const sheet = (name: string) => sheets.find((s) => s.name === name)!;
    expect(sheet('Resumen').widths).toMatchObject({ A: 22, B: 10, C: 12, D: 20, E: 10, F: 20 });
    expect(sheet('Trazabilidad').widths).toMatchObject({ A: 26, B: 40 });

    const values = (name: string) => sheet(name).rows.map((row) => row.map((c) => c.value));
    const resumen = summaryTable(summary);
    expect(values('Resumen')).toEqual(resumen);
    expect(values('Por imagen')).toEqual(perImageTable(summary, project));
    const detections = sheet('Detecciones').rows;
    expect(detections).toHaveLength(1 + summary.total);
    expect(detections[1].map((c) => c.type)).toEqual(['s', 'n', 's', 's', 'n', 'n', 'n', 'n', 's', 's', 'n', 'n', 'n', 'n', 'n']);
    // A name that reads like a formula stays a text cell.
    expect(detections[1][0]).toMatchObject({ value: '=HYPERLINK("http://x";"y").png', type: 's' });
    // The empty row before the cost note is kept.
    const cost = values('Costo');
    expect(cost.at(-2)!.every((v) => v === null)).toBe(true);

    expect([...calc[0].keys()].sort()).toEqual([...names].sort());
    expect(calc[0].get('Resumen')).toEqual(asText(resumen));
    expect(calc[0].get('Detecciones')).toHaveLength(1 + summary.total);
    expect(calc[0].get('Por imagen')!.at(-3)).toEqual(asText(perImageTable(summary, project)).at(-3));
  });

  it("shows the groups' test in the decimals of the Calc that opens it (en-US)", () => {
    const test = calc[2].get('Grupos')!.find((row) => row[0].startsWith('t de Welch'))!;
    expect(test.slice(2, 5)).toEqual([expect.stringMatching(/^t = -?\d+\.\d{3}$/), expect.stringMatching(/^gl = \d+(\.\d)?$/), 'p < 0.001']);
  });

  it('continues the detections on more sheets that both programs read whole', () => {
    const { summary } = split;
    const sheets = books[1].filter((s) => s.name.startsWith('Detecciones'));
    expect(sheets.map((s) => s.name)).toEqual(['Detecciones', 'Detecciones 2', 'Detecciones 3']);
    expect(sheets.reduce((n, s) => n + s.rows.length - 1, 0)).toBe(summary.total);
    expect(calc[1].get('Detecciones 3')!.length - 1).toBe(summary.total - 80);
  });

  it('keeps every cell in its column with semicolon, with comma and semicolon, and with tab too as separators', () => {
    const { project, summary } = lab;
    const table = perImageTable(summary, project);
    expect(table[0]).toContain('Muertas, apoptóticas');
    SEPARATORS.forEach((separators, i) => {
      const [sheet] = csvImports[i];
      expect(
        sheet.rows.map((row) => row.map((c) => c.value)),
        separators,
      ).toEqual(table);
    });
  });
});

withTools(['openpyxl'], 'the workbook of a lab in openpyxl', () => {
  it('footer and sizes describe every cell counted; the test figures are numbers with formats', async () => {
    const { project, summary } = labAnalysis();
    const sheets = readWorkbook(write('laboratorio.xlsx', await buildWorkbook(project, summary, { prices: {}, now: NOW })));
    const values = (name: string) => sheets.find((s) => s.name === name)!.rows.map((row) => row.map((c) => c.value));

    // "Promedio" and "Desvío" under a column are the mean and SD of the rounded cells above, within their rounding.
    const perImage = values('Por imagen');
    for (const name of ['Densidad (cél/mm²)', 'Diámetro medio (µm)']) {
      const cells = column(perImage, name);
      const above = describeColumn(cells.slice(1, -3));
      const [mean, sd] = cells.slice(-2) as number[];
      expect(Math.abs(mean - above.mean), `${name} Promedio ${mean} vs ${above.mean}`).toBeLessThanOrEqual(0.1);
      expect(Math.abs(sd - above.sd), `${name} Desvío ${sd} vs ${above.sd}`).toBeLessThanOrEqual(0.1);
    }

    // The cell of the deleted label is sized under "Sin etiqueta", and the total counts every cell.
    const size = values('Tamaño');
    const n = new Map(size.map((row) => [row[0], row[1]]));
    expect(n.get('Sin etiqueta')).toBe(1);
    expect(n.get('Total')).toBe(summary.total);

    const groups = sheets.find((s) => s.name === 'Grupos')!.rows;
    const test = groups.find((row) => String(row[0].value).startsWith('t de Welch'))!;
    expect(test[0].value).toBe('t de Welch (total, TNF-α 10 ng/mL vs Control)');
    expect(test.slice(2, 5).map((c) => [c.type, c.format])).toEqual([
      ['n', '"t = "0.000;"t = -"0.000'],
      ['n', '"gl = "General'],
      ['n', '[<0.001]"p < "0.00"1";[<0.1]"p = "0.000;"p = "0.00'],
    ]);

    // Numbers typed in the fields are numbers; other values stay texts.
    const byField = (name: string) => column(perImage, name).slice(1, 1 + summary.rows.length);
    expect(byField('Réplica')).toEqual([1, 2, 3, 4]);
    expect(byField('Dosis')).toEqual([15.3, 15.3, 15.3, 15.3]);
    expect(byField('Tiempo')).toEqual(['24 h', '24 h', '24 h', '24 h']);
  });
});

withTools(['openpyxl'], 'the CSV in Python', () => {
  it('reads back as the per-image table, with formulas guarded', () => {
    const { project, summary } = fullAnalysis();
    const rows = readCsv(write('conteo.csv', buildCsv(summary, project)));
    const table = perImageTable(summary, project).map((row) =>
      row.map((c) => (c === null ? '' : typeof c === 'number' ? String(c).replace('.', ',') : c.startsWith('=') ? `'${c}` : c)),
    );
    expect(rows).toEqual(table);
    expect(rows[1][0]).toBe(`'=HYPERLINK("http://x";"y").png`);
    expect(rows[2][0]).toBe('célula;2.tif');
  });
});

withTools(['qpdf', 'poppler'], 'the PDF in qpdf and poppler', () => {
  it('is a sound A4 file with its font embedded, whose text shows the totals on numbered pages', async () => {
    const { project, summary } = fullAnalysis();
    const pdf = checkPdf(write('informe.pdf', await buildPdfReport(project, summary, { prices: {}, now: NOW })));
    expect(pdf.qpdf).toMatch(/No syntax or stream encoding errors found/);
    expect(pdf.pageSize).toBe('595.28 x 841.89 pts (A4)');
    // name, type, encoding, emb, sub, uni: both faces embedded, with a map back to Unicode.
    const fonts = pdf.fonts.split('\n').filter((line) => /^\S*DejaVuSans /.test(line));
    expect(fonts).toHaveLength(2);
    fonts.forEach((line) => expect(line).toMatch(/CID TrueType\s+Identity-H\s+yes\s+\S+\s+yes/));
    expect(pdf.fonts).not.toMatch(/Helvetica/);
    const pages = pdf.text.split('\f').filter((p) => p.trim() !== '');
    expect(pages).toHaveLength(pdf.pages);
    pages.forEach((page, i) => expect(page).toMatch(new RegExp(`\\b${i + 1} ?/ ?${pdf.pages}\\s*$`)));
    expect(pages[0]).toMatch(/Informe de resultados/);
    expect(pages[0]).toMatch(new RegExp(`Total de células[\\s\\S]*${summary.total}`));
    const last = pages.at(-1)!;
    expect(last).toMatch(new RegExp(`Total\\s+(-\\s+)*${summary.byLabel.map((l) => l.total).join('\\s+')}\\s+${summary.total}`));
    expect(last).toContain('fallida.png');
    expect(last).toContain('célula;2.tif');
  });

  it('prints Greek, Hebrew, Arabic and the unit signs as written; fourteen columns read whole, names line up on the left', async () => {
    const { project, summary } = labAnalysis();
    const table = perImageTable(summary, project);
    expect(table[0]).toHaveLength(14);
    const path = write('laboratorio.pdf', await buildPdfReport(project, summary, { prices: {}, now: NOW }));
    const pdf = checkPdf(path);
    expect(pdf.qpdf).toMatch(/No syntax or stream encoding errors found/);
    const text = readingOrder(pdf.text);
    // The title runs left to right as the document does; poppler sets the space by a Hebrew word aside.
    expect(text).toMatch(/תאי ?T · Linfocitos TNF-α · ניסוי שלישי/);
    expect(text).toContain('Muertas, apoptóticas');
    expect(text).toContain('שדה');
    expect(text).toContain('سارة');
    expect(pdf.text).not.toContain('?');

    const latin = tableWords(path, table);
    for (const word of ['tratado', '1.png', '0,325', '15,3', 'Pocillo', 'Condición', 'Réplica', 'Operador', '(cél/mm²)', 'Diámetro']) {
      expect(
        latin.map((w) => w.text),
        word,
      ).toContain(word);
    }

    // Each name begins at the left of its column, under the header.
    const header = latin.find((w) => w.text === 'Imagen')!;
    const starts = latin.filter((w) => ['tratado', 'Campo', 'célula'].includes(w.text));
    expect(starts).toHaveLength(3);
    starts.forEach((w) => expect(Math.abs(w.xMin - header.xMin), w.text).toBeLessThan(0.5));
  });

  it('a table wider than a turned page continues its columns on the next, the names repeated', async () => {
    const project = fixtureProject({ images: 3, perImage: 6, pixelSizeUm: 0.325, meta: true });
    project.labels = [
      ...project.labels,
      ...Array.from({ length: 40 }, (_, k) => ({ id: `l_t${k}`, name: `Tipo celular ${k + 1}`, color: '#888', description: '' })),
    ];
    project.analyses[0].labelsSnapshot = project.labels;
    const summary = summarizeAnalysis(project.analyses[0], project.labels);
    const table = perImageTable(summary, project);
    const path = write('ancho.pdf', await buildPdfReport(project, summary, { prices: {}, now: NOW }));
    const words = tableWords(path, table);
    const pages = new Set(words.filter((w) => w.text === 'Imagen').map((w) => w.page));
    expect(pages.size).toBeGreaterThan(1);
    for (const page of pages) expect(words.filter((w) => w.page === page && w.text === 'campo_2.png')).toHaveLength(1);
    expect(words.map((w) => w.text)).toContain('Diámetro');
    // The pages are turned: words stand past the width of an upright page.
    expect(Math.max(...words.map((w) => w.xMin))).toBeGreaterThan(600);
  });
});

const RIGHT_TO_LEFT = /[\u0590-\u08ff\ufb1d-\ufdff\ufe70-\ufefc]/;

/**
 * The left-to-right words poppler finds on the per-image table's pages, after checking that each
 * is a whole word of a cell: no line break cuts one.
 */
function tableWords(path: string, table: Table) {
  const cellWords = new Set(
    table
      .flatMap((row) => row.map((c) => (c === null || c === '' ? '-' : typeof c === 'number' ? String(c).replace('.', ',') : c)))
      .flatMap((t) => t.split(/\s+/)),
  );
  const all = pdfWords(path);
  const first = all.find((w) => w.text === 'Conteo')!.page;
  const words = all.filter((w) => w.page >= first && !RIGHT_TO_LEFT.test(w.text));
  const heading = ['Conteo', 'por', 'imagen'];
  const pageNumber = /^\d+$|^\/$/;
  expect(words.map((w) => w.text).filter((t) => !cellWords.has(t) && !heading.includes(t) && !pageNumber.test(t))).toEqual([]);
  return words;
}

/** Extracted text as a person reads it: without poppler's direction marks, Arabic letters in their plain forms. */
function readingOrder(text: string): string {
  return text.replace(/[\u200e\u200f\u202a-\u202e\u2066-\u2069]/g, '').normalize('NFKC');
}

/** Two images with every kind of shape, including the clipped and the zero-width ones. */
function shapesImages(): AnnotationImage[] {
  const { project } = fullAnalysis();
  const [first, second] = annotationSourcesFromAnalysis(project.analyses[0]);
  first.shapes.push(
    { shape: 'rect', x: 0.95, y: 0.9, w: 0.2, h: 0.3, labelId: project.labels[0].id, source: 'manual' },
    { shape: 'ellipse', x: 0.5, y: 0.5, w: 0, h: 0.1, labelId: project.labels[1].id, source: 'ai', confidence: 0.42 },
    // Edges at 123.4 and 124.6 px: rounded apart, position and size would end a pixel short.
    { shape: 'rect', x: 0.1234, y: 0.1234, w: 0.0012, h: 0.0024, labelId: project.labels[0].id, source: 'manual' },
  );
  return [first, { ...second, name: 'célula.png' }];
}

const options = (images: AnnotationImage[]) => ({
  project: { id: 'p_1', name: 'Linfocitos' },
  images,
  labels: fixtureProject().labels,
  baseName: 'Linfocitos - Lote 1',
  objectType: 'detection' as const,
});

withTools(['gdal', 'openpyxl'], 'GeoJSON in GDAL', () => {
  it(
    'has one polygon per shape, at the coordinates of the shape',
    async () => {
      const images = shapesImages();
      const zip = await buildAnnotationFile('geojson', options(images));
      const files = unzipSync(zip.bytes);
      const stems = uniqueImageNames(images);
      for (const image of images) {
        const name = `${stems.get(image.id)}.geojson`;
        const layer = ogrLayer(write(name, files[name]));
        expect(layer.count).toBe(image.shapes.length);
        expect(layer.rings).toEqual(image.shapes.map((s) => shapePolygon(s, image)));
        expect(layer.names[0]).toMatch(/^(Vivas|Muertas) 1$/);
      }
      expect(readZip(write('geo.zip', zip.bytes)).map((e) => e.compressType)).toEqual([8, 8]);
    },
    SLOW,
  );
});

withTools(['imagej', 'xvfb', 'openpyxl', 'unzip'], 'ROI sets in ImageJ', () => {
  it(
    "opens in the ROI Manager with each shape's type, bounds, colour and stroke",
    async () => {
      const images = shapesImages();
      const zip = await buildAnnotationFile('roi', options(images));
      const path = write('rois.zip', zip.bytes);
      const rois = imageJRois(path, 2000, 2000);
      const stems = uniqueImageNames(images);
      const expected = images.flatMap((image) =>
        image.shapes.map((s, k) => {
          // The true edges, rounded each, inside the picture; at least one pixel wide.
          const edge = (v: number, size: number) => Math.min(size, Math.max(0, Math.round(v * size)));
          const [left, right] = [edge(s.x, image.width), edge(s.x + s.w, image.width)];
          const [top, bottom] = [edge(s.y, image.height), edge(s.y + s.h, image.height)];
          const box = { x: left, y: top, w: Math.max(1, right - left), h: Math.max(1, bottom - top) };
          return { folder: stems.get(image.id), number: k + 1, type: s.shape === 'ellipse' ? 'oval' : 'rectangle', ...box };
        }),
      );
      expect(rois).toHaveLength(expected.length);
      rois.forEach((roi, i) => {
        const e = expected[i];
        expect(roi.name.startsWith(`${e.folder}/${String(e.number).padStart(4, '0')}-`)).toBe(true);
        expect([roi.type, roi.x, roi.y, roi.w, roi.h, roi.strokeWidth]).toEqual([e.type, e.x, e.y, e.w, e.h, 2]);
      });
      expect(new Set(rois.map((r) => r.color))).toEqual(new Set(['#22d3ee', 'green']));
      expect(unzipTest(path)).toMatch(/^No errors detected/);
      const entries = readZip(path);
      expect(entries.every((e) => e.compressType === 8 && e.size === 64)).toBe(true);
      // Non-ASCII names are flagged as UTF-8 so every unzip tool reads "célula" the same way.
      expect(entries.filter((e) => e.name.startsWith('célula/')).every((e) => (e.flagBits & 0x800) !== 0)).toBe(true);
      const listed = unzipNames(path);
      expect(listed).toEqual(entries.map((e) => e.name));
      expect(listed).toContain('célula/0001-Muertas.roi');
    },
    SLOW,
  );

  it('stores the figures of a PNG zip as they are, dated at the export', () => {
    const at = new Date(2026, 5, 7, 9, 30, 10);
    const path = write('figuras.zip', zipFiles([['a_detecciones.png', new Uint8Array([137, 80, 78, 71])]], 0, at));
    expect(readZip(path)).toEqual([
      { name: 'a_detecciones.png', compressType: 0, flagBits: expect.any(Number), dateTime: [2026, 6, 7, 9, 30, 10], size: 4 },
    ]);
  });
});

withTools(['openpyxl', 'unzip'], 'zips in Python and Info-ZIP', () => {
  it(
    'with more entries than 16 bits count, every entry is listed and checks out',
    () => {
      const files = Array.from({ length: 70_000 }, (_, i): [string, Uint8Array] => [
        `img/${String(i).padStart(5, '0')}.roi`,
        new Uint8Array([i & 0xff, i >> 8]),
      ]);
      const path = write('muchas.zip', zipFiles(files, 6, new Date()));
      // Python reads past a wrong count; Info-ZIP checks it against the directory.
      expect(unzipTest(path)).toMatch(/^No errors detected/);
      const entries = readZip(path);
      expect(entries).toHaveLength(70_000);
      expect(entries[69_999]).toMatchObject({ name: 'img/69999.roi', compressType: 8, size: 2 });
    },
    SLOW,
  );
});

describe('COCO', () => {
  it('follows the field rules: unique ids, images and categories that exist, boxes that hold their shapes', () => {
    const images = shapesImages();
    const text = cocoText(images, fixtureProject().labels, 'Linfocitos · Lote 1');
    expect(cocoProblems(text)).toEqual([]);
    expect(JSON.parse(text).annotations).toHaveLength(images.reduce((n, i) => n + i.shapes.length, 0));
  });

  it('the rule check finds a broken dataset', () => {
    const broken = JSON.parse(cocoText(shapesImages(), fixtureProject().labels, 'x'));
    broken.annotations[1].id = broken.annotations[0].id;
    broken.annotations[2].category_id = 99;
    broken.annotations[3].area *= 3;
    expect(cocoProblems(JSON.stringify(broken))).toEqual([
      'annotation ids are not unique',
      `annotation ${broken.annotations[2].id}: no category 99`,
      expect.stringMatching(new RegExp(`^annotation ${broken.annotations[3].id}: area`)),
    ]);
  });
});
