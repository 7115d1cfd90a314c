// Exports from the menus of an analysed project against serve mode: each of the seven kinds
// of the results screen and the training examples go through the in-page save dialog, and
// each file found on disk is opened by the program it is made for. A write that fails
// leaves the file it was to replace as it was.

import { chmodSync, mkdirSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from '@playwright/test';
import { unzipSync } from 'fflate';
import type { Project } from '../interface/projects/types';
import { fixtureProject } from '../interface/results/export/exportFixtures.testkit';
import { pixelBox } from '../interface/results/export/geometry';
import {
  calcSheets,
  checkPdf,
  cocoProblems,
  imageJRois,
  missingTools,
  ogrLayer,
  readCsv,
  readWorkbook,
  readZip,
} from '../interface/results/export/toolChecks.testkit';
import { expect, seedStorage, SIGNED_IN, startServe, stopServe, test, untilFinished } from './fixtures';
import { getState, waitForStore } from './store';

test.use({ viewport: { width: 1440, height: 900 } });
const MISSING = missingTools();
// scripts/test and CI install every program (scripts/setup): there a missing one fails.
test.skip(MISSING.length > 0 && !process.env.CI && !process.env.VIRETA_REQUIRE_TOOLS, `programs not installed: ${MISSING.join(' ')}`);
test.beforeAll(() => {
  if (MISSING.length > 0) throw new Error(`Missing Debian packages: ${MISSING.join(' ')} (scripts/setup installs them)`);
});

const WIDTH = 1400;
const HEIGHT = 1050;
const GREY = 128;
// One rectangle whose edges fall on whole pixels, so its outline can be probed exactly.
const PROBE = { id: 'd_00000000000000ff', shape: 'rect' as const, x: 0.5, y: 0.5, w: 0.25, h: 0.25, source: 'manual' as const };

/** Solid grey, or noise that no PNG encoder can shrink; encoded by the browser's canvas. */
async function pictureInPage(page: Page, noise: boolean, width = WIDTH, height = HEIGHT): Promise<Buffer> {
  const dataUrl = await page.evaluate(
    ({ width, height, grey, noise }) => {
      const canvas = document.createElement('canvas');
      canvas.width = width;
      canvas.height = height;
      const ctx = canvas.getContext('2d')!;
      const pixels = ctx.createImageData(width, height);
      let seed = 99;
      for (let i = 0; i < pixels.data.length; i += 4) {
        seed = (seed * 1103515245 + 12345) % 2147483648;
        const v = noise ? seed & 0xff : grey;
        pixels.data.set([v, noise ? (seed >> 8) & 0xff : grey, noise ? (seed >> 16) & 0xff : grey, 255], i);
      }
      ctx.putImageData(pixels, 0, 0);
      return canvas.toDataURL('image/png');
    },
    { width, height, grey: GREY, noise },
  );
  return Buffer.from(dataUrl.slice(dataUrl.indexOf(',') + 1), 'base64');
}

function analysedProject(width = WIDTH, height = HEIGHT): Project {
  const project = fixtureProject({
    images: 3,
    perImage: 14,
    width,
    height,
    meta: true,
    audit: true,
    reference: true,
    pixelSizeUm: 0.4,
    names: ['campo_{i}.png', 'célula {i}.png'],
  });
  project.analyses[0].images[0].detections.push({ ...PROBE, labelId: project.labels[0].id });
  return project;
}

/** Signs in, writes the project and its pictures into the projects folder and opens it. */
async function openOnDisk(page: Page, url: string, project: Project, noise = false): Promise<void> {
  await seedStorage(page, SIGNED_IN);
  await page.goto(url);
  await waitForStore(page);
  const { projectsDir } = await getState<{ projectsDir: string }>(page, 'settings');
  const folder = join(projectsDir, project.id);
  mkdirSync(join(folder, 'images'), { recursive: true });
  const picture = await pictureInPage(page, noise);
  const images = [...project.trainingImages, ...project.analyses.flatMap((a) => a.images)];
  for (const image of images) {
    const own = image.width !== WIDTH || image.height !== HEIGHT;
    writeFileSync(join(folder, 'images', `${image.id}.png`), own ? await pictureInPage(page, noise, image.width, image.height) : picture);
  }
  writeFileSync(join(folder, 'project.json'), JSON.stringify(project));
  await page.reload();
  await waitForStore(page);
  await page.locator(`tr[data-project="${project.id}"]`).click();
  await expect(page.getByRole('button', { name: 'Cambiar de proyecto' })).toContainText(project.name);
}

/** Chooses a kind in an export drop-down and saves under the proposed name; answers the path. */
async function exportThrough(page: Page, home: string, menu: string, item: RegExp, name: string, toast: string): Promise<string> {
  await page.getByRole('button', { name: menu, exact: true }).click();
  await page.getByRole('menuitem', { name: item }).click();
  const save = page.getByRole('dialog');
  await expect(save.getByRole('heading', { name: 'Guardar como' })).toBeVisible();
  await expect(save.getByLabel('Nombre')).toHaveValue(name);
  await expect(save.getByLabel('Ruta')).toHaveValue(home);
  await save.getByRole('button', { name: 'Guardar' }).click();
  // While it works the button shows how far it got in place of its name.
  const button = page
    .locator('button[aria-haspopup="menu"]')
    .filter({ hasText: new RegExp(`^(${menu}|Exportando \\d+ / \\d+)$`) })
    .first();
  await untilFinished(page.getByRole('status').filter({ hasText: toast }).last(), () => button.textContent({ timeout: 1_000 }));
  await expect(page.getByRole('button', { name: menu, exact: true })).toBeEnabled();
  const path = join(home, name);
  expect(readFileSync(path).length).toBeGreaterThan(0);
  return path;
}

/** RGBA of a few pixels of a PNG, decoded by the browser. */
async function pixelsOf(page: Page, png: Uint8Array, points: [number, number][]) {
  return page.evaluate(
    async ({ data, points }) => {
      const bitmap = await createImageBitmap(new Blob([Uint8Array.from(atob(data), (c) => c.charCodeAt(0))], { type: 'image/png' }));
      const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
      const ctx = canvas.getContext('2d')!;
      ctx.drawImage(bitmap, 0, 0);
      return { width: bitmap.width, height: bitmap.height, points: points.map(([x, y]) => [...ctx.getImageData(x, y, 1, 1).data]) };
    },
    { data: Buffer.from(png).toString('base64'), points },
  );
}

const near = (actual: number[], expected: number[]) => actual.every((v, i) => Math.abs(v - expected[i]) <= 3);

test('each format of the results menu is saved through the dialog and opens in its program', async ({ app, page }) => {
  const project = analysedProject();
  const analysis = project.analyses[0];
  const live = analysis.images.map((i) => i.detections.filter((d) => !d.deleted));
  const total = live.reduce((n, l) => n + l.length, 0);
  await openOnDisk(page, app.url, project);
  await page.keyboard.press('Control+4');
  await expect(page.getByRole('heading', { name: 'Resultados' })).toBeVisible();
  const base = 'Linfocitos - Lote 1';
  const exported = (item: RegExp, name: string, toast: string) => exportThrough(page, app.home, 'Exportar', item, name, toast);

  const csv = readCsv(await exported(/^CSV/, `${base}.csv`, 'Datos exportados'));
  expect(csv[0]).toEqual(['Imagen', 'Condición', 'Réplica', 'Vivas', 'Muertas', 'Total', 'µm/px', 'Densidad (cél/mm²)', 'Diámetro medio (µm)']);
  expect(csv.map((r) => r[0])).toEqual(['Imagen', 'campo_1.png', 'célula 2.png', 'campo_3.png', 'Total', 'Promedio', 'Desvío']);
  expect(csv[4][5]).toBe(String(total));

  // Over a file its owner made read-only the export is refused, and the file is kept.
  const csvPath = join(app.home, `${base}.csv`);
  const written = readFileSync(csvPath);
  chmodSync(csvPath, 0o444);
  await page.getByRole('button', { name: 'Exportar', exact: true }).click();
  await page.getByRole('menuitem', { name: /^CSV/ }).click();
  await page.getByRole('dialog').getByRole('button', { name: 'Guardar' }).click();
  await page.getByRole('button', { name: 'Reemplazar', exact: true }).click();
  await expect(
    page.getByRole('status').filter({ hasText: 'No se pudo exportar: El archivo es de solo lectura y no se reemplazó (Permission denied)' }),
  ).toBeVisible();
  expect(readFileSync(csvPath)).toEqual(written);
  expect(statSync(csvPath).mode & 0o777).toBe(0o444);

  const xlsx = await exported(/^Excel/, `${base}.xlsx`, 'Datos exportados');
  const sheets = ['Resumen', 'Por imagen', 'Detecciones', 'Tamaño', 'Trazabilidad', 'Costo', 'Auditoría', 'Grupos', 'Precisión'];
  const book = readWorkbook(xlsx);
  expect(book.map((s) => s.name)).toEqual(sheets);
  expect(book[2].rows).toHaveLength(1 + total);
  expect([...calcSheets(xlsx).keys()].sort()).toEqual([...sheets].sort());

  const geo = await exported(/^GeoJSON/, `${base} - GeoJSON.zip`, 'Anotaciones exportadas');
  const geoFiles = unzipSync(readFileSync(geo));
  expect(Object.keys(geoFiles)).toEqual(['campo_1.geojson', 'célula 2.geojson', 'campo_3.geojson']);
  const dir = join(app.home, 'geojson');
  mkdirSync(dir);
  Object.entries(geoFiles).forEach(([name, bytes], i) => {
    writeFileSync(join(dir, name), bytes);
    expect(ogrLayer(join(dir, name)).count).toBe(live[i].length);
  });

  const roi = await exported(/^ROI/, `${base} - ROI.zip`, 'Anotaciones exportadas');
  const rois = imageJRois(roi, WIDTH, HEIGHT);
  expect(rois).toHaveLength(total);
  const first = pixelBox(live[0][0], { width: WIDTH, height: HEIGHT });
  expect([rois[0].x, rois[0].y, rois[0].w, rois[0].h]).toEqual([first.x, first.y, first.w, first.h]);
  expect(rois[0].name.startsWith('campo_1/0001-')).toBe(true);

  const coco = readFileSync(await exported(/^COCO/, `${base} - COCO.json`, 'Anotaciones exportadas'), 'utf8');
  expect(cocoProblems(coco)).toEqual([]);
  expect(JSON.parse(coco).annotations).toHaveLength(total);

  const figures = await exported(/^Imágenes con detecciones/, `${base} - imágenes.zip`, 'Imágenes exportadas');
  const entries = readZip(figures);
  expect(entries.map((e) => [e.name, e.compressType])).toEqual([
    ['campo_1_detecciones.png', 0],
    ['célula 2_detecciones.png', 0],
    ['campo_3_detecciones.png', 0],
  ]);
  // The probe rectangle's left edge is at x = 700 with 2 px lines: its colour on 699 and 700,
  // the dark halo out to 698 and 701, the picture beyond; the legend's box and first square.
  const figure = await pixelsOf(page, unzipSync(readFileSync(figures))['campo_1_detecciones.png'], [
    [700, 650],
    [699, 650],
    [701, 650],
    [704, 650],
    [12, 12],
    [25, 28],
  ]);
  expect([figure.width, figure.height]).toEqual([WIDTH, HEIGHT]);
  const [edge, edgeIn, halo, outside, legend, square] = figure.points;
  const cyan = [0x22, 0xd3, 0xee, 255];
  expect(near(edge, cyan) && near(edgeIn, cyan), `${edge} ${edgeIn}`).toBe(true);
  expect(near(halo, [51, 51, 51, 255]), `${halo}`).toBe(true);
  expect(near(outside, [GREY, GREY, GREY, 255]), `${outside}`).toBe(true);
  expect(near(legend, [45, 45, 45, 255]), `${legend}`).toBe(true);
  expect(near(square, cyan), `${square}`).toBe(true);

  const pdf = checkPdf(await exported(/^PDF/, `${base}.pdf`, 'Informe exportado'));
  expect(pdf.qpdf).toMatch(/No syntax or stream encoding errors found/);
  expect(pdf.text).toMatch(new RegExp(`Total de células[\\s\\S]*${total}`));
  expect(pdf.text).toContain('célula 2.png');
});

test('the training examples are exported from the training screen; a figure too wide for a canvas is drawn smaller', async ({ app, page }) => {
  const project = fixtureProject({ images: 1 });
  const vivas = project.labels[0].id;
  // Wider than any canvas may be: its figure is drawn at the largest size that fits.
  const [wide, high] = [20000, 300];
  project.trainingImages = [
    {
      id: 'img_00000000000000c1',
      name: 'ejemplo.png',
      width: wide,
      height: high,
      addedAt: 1,
      marks: [
        { id: 'm_00000000000000c1', shape: 'ellipse', x: 0.1, y: 0.1, w: 0.05, h: 0.05, labelId: vivas },
        { id: 'm_00000000000000c2', shape: 'rect', x: 0.3, y: 0.4, w: 0.05, h: 0.06, labelId: project.labels[1].id },
      ],
    },
    { id: 'img_00000000000000c2', name: 'sin marcas.png', width: WIDTH, height: HEIGHT, addedAt: 2, marks: [] },
  ];
  await openOnDisk(page, app.url, project);
  const path = await exportThrough(page, app.home, 'Exportar ejemplos', /^COCO/, 'Linfocitos - ejemplos - COCO.json', 'Ejemplos exportados');
  const coco = readFileSync(path, 'utf8');
  expect(cocoProblems(coco)).toEqual([]);
  const parsed = JSON.parse(coco);
  expect(parsed.images.map((i: { file_name: string }) => i.file_name)).toEqual(['ejemplo.png']);
  expect(parsed.annotations.map((a: { category_id: number }) => a.category_id)).toEqual([1, 2]);

  // The notice is a toast that leaves after a few seconds: watched for from the click, not after the export's own checks.
  const noticed = expect(
    page
      .getByRole('status')
      .filter({ hasText: `La figura de «ejemplo.png» (${wide} × ${high} px) supera lo que admite un lienzo y se guardó reducida a 16384 × 245 px.` }),
  ).toBeVisible();
  const png = await exportThrough(page, app.home, 'Exportar ejemplos', /^Imágenes con detecciones/, 'ejemplo_detecciones.png', 'Ejemplos exportados');
  await noticed;
  const figure = await pixelsOf(page, readFileSync(png), [[12, 12]]);
  expect([figure.width, figure.height]).toEqual([16384, 245]);
});

test('a write that fails leaves the file it was to replace as it was', async ({ page }) => {
  // Files larger than 64 KiB cannot be written by this vireta: the figures' zip of noise
  // pictures is far larger, the project's own files far smaller. SIGXFSZ is ignored, as the
  // limit must show as a failed write rather than end the process.
  const real = process.env.VIRETA_EXE!;
  const wrapper = join(tmpdir(), `vireta-fsize-${process.pid}.sh`);
  writeFileSync(wrapper, `#!/bin/sh\ntrap '' XFSZ\nexec prlimit --fsize=65536 -- '${real}' "$@"\n`, { mode: 0o755 });
  process.env.VIRETA_EXE = wrapper;
  const started = startServe();
  process.env.VIRETA_EXE = real;
  const app = await started;
  try {
    // Pictures just large enough for a zip past the limit: drawing figures of larger noise
    // costs the page far more and proves nothing more.
    await openOnDisk(page, app.url, analysedProject(320, 240), true);
    const name = 'Linfocitos - Lote 1 - imágenes.zip';
    const previous = Buffer.from('el archivo de la semana pasada');
    writeFileSync(join(app.home, name), previous);
    await page.keyboard.press('Control+4');
    await page.getByRole('button', { name: 'Exportar', exact: true }).click();
    await page.getByRole('menuitem', { name: /^Imágenes con detecciones/ }).click();
    const save = page.getByRole('dialog').filter({ has: page.getByRole('heading', { name: 'Guardar como' }) });
    await save.getByRole('button', { name: 'Guardar' }).click();
    await page.getByRole('button', { name: 'Reemplazar', exact: true }).click();
    const button = page
      .locator('button[aria-haspopup="menu"]')
      .filter({ hasText: /^(Exportar|Exportando \d+ \/ \d+)$/ })
      .first();
    await untilFinished(
      page.getByRole('status').filter({ hasText: 'No se pudo exportar: El archivo es demasiado grande para ese disco (File too large)' }),
      () => button.textContent({ timeout: 1_000 }),
    );
    expect(readFileSync(join(app.home, name))).toEqual(previous);
    // Nothing half-written is left beside it.
    expect(readdirSync(app.home).filter((f) => f.includes('imágenes'))).toEqual([name]);
  } finally {
    await stopServe(app);
    rmSync(wrapper, { force: true });
  }
});
