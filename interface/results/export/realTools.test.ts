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
import { pixelBox, shapePolygon } from './geometry';
import { uniqueImageNames } from './names';
import { buildPdfReport } from './pdf';
import { annotationSourcesFromAnalysis, type AnnotationImage } from './sources';
import { perImageTable, summaryTable } from './tables';
import {
  type ToolName, calcSheets, checkPdf, cocoProblems, imageJRois, missingTools, ogrLayer, readCsv, readWorkbook, readZip, unzipTest,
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
    images: 6, perImage: 25, meta: true, audit: true, reference: true, pixelSizeUm: 0.4, failed: true,
    names: ['=HYPERLINK("http://x";"y").png', 'célula;{i}.tif', 'campo_{i}.png'],
  });
  return { project, summary: summarizeAnalysis(project.analyses[0], project.labels) };
}

const asText = (table: Table) => table.map((row) => row.map((c) => (c === null ? '' : String(c))));

withTools(['openpyxl', 'libreoffice'], 'the workbook in openpyxl and LibreOffice Calc', () => {
  it('has the nine sheets, the widths, numeric and text cells, and the same numbers in both', async () => {
    const { project, summary } = fullAnalysis();
    const path = write('informe.xlsx', await buildWorkbook(project, summary, { prices: {}, now: NOW }));
    const sheets = readWorkbook(path);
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
    expect(detections[1][0]).toEqual({ value: '=HYPERLINK("http://x";"y").png', type: 's' });
    // The empty row before the cost note is kept.
    const cost = values('Costo');
    expect(cost.at(-2)!.every((v) => v === null)).toBe(true);

    const calc = calcSheets(path);
    expect([...calc.keys()].sort()).toEqual([...names].sort());
    expect(calc.get('Resumen')).toEqual(asText(resumen));
    expect(calc.get('Detecciones')).toHaveLength(1 + summary.total);
    expect(calc.get('Por imagen')!.at(-3)).toEqual(asText(perImageTable(summary, project)).at(-3));
  }, SLOW);

  it('continues the detections on more sheets that both programs read whole', async () => {
    const project = fixtureProject({ images: 4, perImage: 30 });
    const summary = summarizeAnalysis(project.analyses[0], project.labels);
    const path = write('dividido.xlsx', await buildWorkbook(project, summary, { prices: {}, now: NOW, maxSheetRows: 41 }));
    const sheets = readWorkbook(path).filter((s) => s.name.startsWith('Detecciones'));
    expect(sheets.map((s) => s.name)).toEqual(['Detecciones', 'Detecciones 2', 'Detecciones 3']);
    expect(sheets.reduce((n, s) => n + s.rows.length - 1, 0)).toBe(summary.total);
    const calc = calcSheets(path);
    expect(calc.get('Detecciones 3')!.length - 1).toBe(summary.total - 80);
  }, SLOW);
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
  it('is a sound A4 file in standard Helvetica whose text shows the totals on numbered pages', () => {
    const { project, summary } = fullAnalysis();
    const pdf = checkPdf(write('informe.pdf', buildPdfReport(project, summary, { prices: {}, now: NOW })));
    expect(pdf.qpdf).toMatch(/No syntax or stream encoding errors found/);
    expect(pdf.pageSize).toBe('595.28 x 841.89 pts (A4)');
    expect(pdf.fonts.match(/^Helvetica\S*/gm)!.sort()).toEqual(['Helvetica', 'Helvetica-Bold']);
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
});

/** Two images with every kind of shape, including the clipped and the zero-width ones. */
function shapesImages(): AnnotationImage[] {
  const { project } = fullAnalysis();
  const [first, second] = annotationSourcesFromAnalysis(project.analyses[0]);
  first.shapes.push(
    { shape: 'rect', x: 0.95, y: 0.9, w: 0.2, h: 0.3, labelId: project.labels[0].id, source: 'manual' },
    { shape: 'ellipse', x: 0.5, y: 0.5, w: 0, h: 0.1, labelId: project.labels[1].id, source: 'ai', confidence: 0.42 },
  );
  return [first, { ...second, name: 'célula.png' }];
}

const options = (images: AnnotationImage[]) => ({
  project: { id: 'p_1', name: 'Linfocitos' }, images, labels: fixtureProject().labels, baseName: 'Linfocitos - Lote 1', objectType: 'detection' as const,
});

withTools(['gdal', 'openpyxl'], 'GeoJSON in GDAL', () => {
  it('has one polygon per shape, at the coordinates of the shape', async () => {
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
  }, SLOW);
});

withTools(['imagej', 'xvfb', 'openpyxl', 'unzip'], 'ROI sets in ImageJ', () => {
  it("opens in the ROI Manager with each shape's type, bounds, colour and stroke", async () => {
    const images = shapesImages();
    const zip = await buildAnnotationFile('roi', options(images));
    const path = write('rois.zip', zip.bytes);
    const rois = imageJRois(path, 2000, 2000);
    const stems = uniqueImageNames(images);
    const expected = images.flatMap((image) =>
      image.shapes.map((s, k) => {
        const box = pixelBox(s, image);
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
  }, SLOW);

  it('stores the figures of a PNG zip as they are, dated at the export', () => {
    const at = new Date(2026, 5, 7, 9, 30, 10);
    const path = write('figuras.zip', zipFiles([['a_detecciones.png', new Uint8Array([137, 80, 78, 71])]], 0, at));
    expect(readZip(path)).toEqual([{ name: 'a_detecciones.png', compressType: 0, flagBits: expect.any(Number), dateTime: [2026, 6, 7, 9, 30, 10], size: 4 }]);
  });
});

withTools(['openpyxl', 'unzip'], 'zips in Python and Info-ZIP', () => {
  it('with more entries than 16 bits count, every entry is listed and checks out', () => {
    const files = Array.from({ length: 70_000 }, (_, i): [string, Uint8Array] => [`img/${String(i).padStart(5, '0')}.roi`, new Uint8Array([i & 0xff, i >> 8])]);
    const path = write('muchas.zip', zipFiles(files, 6, new Date()));
    // Python reads past a wrong count; Info-ZIP checks it against the directory.
    expect(unzipTest(path)).toMatch(/^No errors detected/);
    const entries = readZip(path);
    expect(entries).toHaveLength(70_000);
    expect(entries[69_999]).toMatchObject({ name: 'img/69999.roi', compressType: 8, size: 2 });
  }, SLOW);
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
