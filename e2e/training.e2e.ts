// The training step through the real screens against serve mode: pictures imported with
// the in-page dialog, marks drawn, undone, redone and resized with the mouse, and the
// stored record compared with what the canvas painted.

import { mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Locator, Page, TestInfo } from '@playwright/test';
import { expect, seedStorage, SIGNED_IN, test } from './fixtures';
import { getState, waitForStore } from './store';
import { chooseThemeFromMenu } from './screens';
import { scaleBarFor } from '../interface/images/canvas/scaleBar';
import { fittedPictureRect, pictureRect } from './correctionFlow';
import { seedTrainingProject, TIFF_CELLS, TIFF_SIZE, writeTrainingPictures, type SeedMark } from './trainingFixtures';

test.use({ viewport: { width: 1440, height: 900 } });

interface Box {
  x: number;
  y: number;
  w: number;
  h: number;
}
interface StoredMark extends Box {
  id: string;
  shape: string;
  labelId: string;
}
interface Stored {
  labels: { id: string; name: string; color: string }[];
  trainingImages: { id: string; name: string; width: number; height: number; format: string; bitDepth: number; marks: StoredMark[] }[];
}

const VIVA = '#22d3ee';
const MUERTA = '#e879f9';

/** Drags on the canvas between two points given as fractions of the picture; answers the drawn box in fractions. */
async function drag(page: Page, from: [number, number], to: [number, number], opts: { shift?: boolean } = {}): Promise<Box> {
  const r = await pictureRect(page);
  const ax = r.x + from[0] * r.width;
  const ay = r.y + from[1] * r.height;
  const bx = r.x + to[0] * r.width;
  const by = r.y + to[1] * r.height;
  await page.mouse.move(ax, ay);
  await page.mouse.down();
  if (opts.shift) await page.keyboard.down('Shift');
  await page.mouse.move((ax + bx) / 2, (ay + by) / 2, { steps: 4 });
  await page.mouse.move(bx, by, { steps: 4 });
  await page.mouse.up();
  if (opts.shift) await page.keyboard.up('Shift');
  return { x: Math.min(from[0], to[0]), y: Math.min(from[1], to[1]), w: Math.abs(to[0] - from[0]), h: Math.abs(to[1] - from[1]) };
}

function readRecord(dir: string, id: string): Stored {
  return JSON.parse(readFileSync(join(dir, id, 'project.json'), 'utf8')) as Stored;
}

function hex(color: string): [number, number, number] {
  return [1, 3, 5].map((i) => parseInt(color.slice(i, i + 2), 16)) as [number, number, number];
}

/**
 * What the shapes layer painted around a stored box: the colour found just outside its
 * left edge at mid-height, and whether its centre is left clear.
 */
async function paintedAt(page: Page, box: Box, shape: string) {
  return page.evaluate(
    ({ box, shape }) => {
      const canvas = document.querySelector('canvas.ic-shapes') as HTMLCanvasElement;
      const img = document.querySelector('img.ic-picture') as HTMLImageElement;
      const c = canvas.getBoundingClientRect();
      const p = img.getBoundingClientRect();
      const k = canvas.width / c.width;
      const ctx = canvas.getContext('2d')!;
      const left = p.left - c.left + box.x * p.width;
      const midY = p.top - c.top + (box.y + box.h / 2) * p.height;
      const pixel = (x: number, y: number) => Array.from(ctx.getImageData(Math.round(x * k), Math.round(y * k), 1, 1).data);
      // The outline lies just outside the box: the most opaque of the pixels there.
      const edge = [left - 2, left - 1, left].map((x) => pixel(x, midY)).sort((a, b) => b[3] - a[3])[0];
      const centre = pixel(left + (box.w * p.width) / 2, midY);
      // A rectangle's corner is painted; an ellipse leaves it clear.
      const corner = pixel(left - 1, p.top - c.top + box.y * p.height - 1);
      return { edge, centre, cornerPainted: corner[3] > 0, shape };
    },
    { box, shape },
  );
}

async function expectPainted(page: Page, mark: StoredMark, color: string) {
  const seen = await paintedAt(page, mark, mark.shape);
  const [r, g, b] = hex(color);
  expect(
    seen.edge
      .slice(0, 3)
      .map((v, i) => Math.abs(v - [r, g, b][i]))
      .every((d) => d <= 3),
    `outline colour of ${mark.id}: ${seen.edge}`,
  ).toBe(true);
  expect(seen.edge[3]).toBeGreaterThan(200);
  expect(seen.centre[3]).toBe(0);
  expect(seen.cornerPainted).toBe(mark.shape === 'rect');
}

async function saveArtefact(page: Page, info: TestInfo, name: string): Promise<string> {
  const dir = info.outputPath('screens');
  mkdirSync(dir, { recursive: true });
  const path = join(dir, name);
  await page.screenshot({ path });
  await info.attach(name, { path, contentType: 'image/png' });
  return path;
}

async function marksShown(panel: Locator): Promise<number> {
  return Number(await panel.locator('.tr-marks .tr-col-head .num').innerText());
}

test('import three pictures, draw, undo, redo and resize marks, and find them on disk as the canvas showed them', async ({ app, page }, info) => {
  await seedStorage(page, SIGNED_IN);
  await page.goto(app.url);
  await waitForStore(page);
  const pictures = await writeTrainingPictures(page, app.home);

  await page.getByRole('button', { name: 'Crear el primer proyecto' }).click();
  await page.getByLabel('Nombre').fill('Viabilidad HeLa');
  await page.getByRole('button', { name: 'Crear proyecto' }).click();
  await expect(page.getByRole('heading', { name: 'Agregá fotos para marcar ejemplos' })).toBeVisible();

  await page
    .locator('.tr-empty')
    .getByRole('button', { name: /Agregar imágenes/ })
    .click();
  const dialog = page.getByRole('dialog');
  await expect(dialog.getByRole('heading', { name: 'Agregar imágenes' })).toBeVisible();
  for (const name of [pictures.tiff, pictures.png, pictures.jpeg]) await dialog.getByRole('option', { name }).click();
  await dialog.getByRole('button', { name: 'Abrir' }).click();
  await expect(page.getByRole('status').filter({ hasText: 'Se agregaron 3 imágenes' })).toBeVisible();
  const rows = page.locator('.tr-image-row');
  await expect(rows).toHaveCount(3);
  await expect(rows.nth(0)).toContainText(pictures.tiff);
  await expect(rows.nth(0)).toHaveClass(/selected/);

  // The 16-bit picture was stretched: its cells are bright and its ground dark.
  const picture = page.locator('img.ic-picture');
  await expect(picture).toHaveJSProperty('naturalWidth', TIFF_SIZE.width);
  const levels = await picture.evaluate((img: HTMLImageElement, cells) => {
    const c = document.createElement('canvas');
    c.width = img.naturalWidth;
    c.height = img.naturalHeight;
    const ctx = c.getContext('2d')!;
    ctx.drawImage(img, 0, 0);
    return { cell: ctx.getImageData(cells[0].x, cells[0].y, 1, 1).data[0], ground: ctx.getImageData(5, 5, 1, 1).data[0] };
  }, TIFF_CELLS);
  expect(levels.cell).toBeGreaterThan(200);
  expect(levels.ground).toBeLessThan(60);

  // Five marks of two labels, drawn with the mouse around the three cells and two spots of ground.
  const panel = page.locator('.tr-annotator');
  const popover = page.getByRole('dialog', { name: 'Etiquetar forma' });
  const cell = (i: number, pad = 1.15): [[number, number], [number, number]] => {
    const c = TIFF_CELLS[i];
    const r = c.r * pad;
    return [
      [(c.x - r) / TIFF_SIZE.width, (c.y - r) / TIFF_SIZE.height],
      [(c.x + r) / TIFF_SIZE.width, (c.y + r) / TIFF_SIZE.height],
    ];
  };
  const drawn: Box[] = [];
  drawn.push(await drag(page, ...cell(0)));
  await expect(popover).toBeVisible();
  await expect(popover.getByLabel('Nombre de la etiqueta')).toBeFocused();
  await page.keyboard.type('Viva');
  await page.keyboard.press('Enter');
  await expect(popover).toHaveCount(0);

  drawn.push(await drag(page, ...cell(1)));
  await expect(popover).toBeVisible();
  await page.keyboard.press('Enter');

  await page.keyboard.press('c');
  drawn.push(await drag(page, ...cell(2)));
  await expect(popover).toBeVisible();
  // A letter typed outside the field moves the focus there and is kept.
  await page.keyboard.type('Muerta');
  await expect(popover.getByLabel('Nombre de la etiqueta')).toHaveValue('Muerta');
  await page.keyboard.press('Enter');

  drawn.push(await drag(page, [0.05, 0.8], [0.17, 0.95]));
  await page.keyboard.press('2');

  await page.keyboard.press('r');
  // Shift squares the box in pixels: the drag is wider than tall.
  const square = await drag(page, [0.75, 0.62], [0.9, 0.7], { shift: true });
  drawn.push({ ...square, h: (square.w * TIFF_SIZE.width) / TIFF_SIZE.height });
  await page.keyboard.press('1');
  await expect(popover).toHaveCount(0);
  expect(await marksShown(panel)).toBe(5);
  await expect(panel.locator('.tr-label-row')).toHaveCount(2);

  // Undo and redo, by key and by the toolbar.
  await page.keyboard.press('Control+z');
  await expect.poll(() => marksShown(panel)).toBe(4);
  await page.keyboard.press('Control+Shift+Z');
  await expect.poll(() => marksShown(panel)).toBe(5);
  await page.getByRole('button', { name: /^Deshacer \(/ }).click();
  await page.getByRole('button', { name: /^Deshacer \(/ }).click();
  await expect.poll(() => marksShown(panel)).toBe(3);
  await page.getByRole('button', { name: /^Rehacer \(/ }).click();
  await page.getByRole('button', { name: /^Rehacer \(/ }).click();
  await expect.poll(() => marksShown(panel)).toBe(5);
  await expect(page.getByRole('button', { name: /^Rehacer \(/ })).toBeDisabled();

  // Select the second mark and pull its south-east handle.
  await page.keyboard.press('v');
  const r = await pictureRect(page);
  const second = drawn[1];
  await page.mouse.click(r.x + (second.x + second.w / 2) * r.width, r.y + (second.y + second.h / 2) * r.height);
  const handle = page.locator('[data-handle="se"]');
  await expect(handle).toBeVisible();
  const h = (await handle.boundingBox())!;
  await page.mouse.move(h.x + h.width / 2, h.y + h.height / 2);
  await page.mouse.down();
  await page.mouse.move(h.x + 40, h.y + 25, { steps: 6 });
  await page.mouse.up();
  drawn[1] = { ...second, w: second.w + 36 / r.width, h: second.h + 21 / r.height };

  // Space held over a focused toolbar button pans; it must not press the button.
  const remove = page.getByRole('button', { name: /^Borrar marca seleccionada/ });
  await expect(remove).toBeEnabled();
  await remove.focus();
  await page.keyboard.press(' ');
  expect(await marksShown(panel)).toBe(5);
  await page.keyboard.press('Escape');
  await expect(remove).toBeDisabled();

  await expect(page.getByText(/^Guardado/)).toBeVisible();
  await saveArtefact(page, info, 'training-dark.png');

  // Reload, open the project again, and compare the record with what the canvas paints.
  await page.reload();
  await waitForStore(page);
  await page.getByText('Viabilidad HeLa').first().click();
  await expect(page.locator('img.ic-picture')).toBeVisible();
  const dir = (await getState<{ projectsDir: string }>(page, 'settings')).projectsDir;
  const id = (await getState<{ id: string }>(page, 'project')).id;
  const stored = readRecord(dir, id);
  expect(stored.labels.map((l) => [l.name, l.color])).toEqual([
    ['Viva', VIVA],
    ['Muerta', MUERTA],
  ]);
  expect(stored.trainingImages.map((i) => [i.name, i.format, i.bitDepth, i.width, i.height])).toEqual([
    [pictures.tiff, 'tif', 16, 640, 480],
    [pictures.png, 'png', 8, 800, 600],
    [pictures.jpeg, 'jpg', 8, 1024, 768],
  ]);
  const marks = stored.trainingImages[0].marks;
  const [viva, muerta] = stored.labels.map((l) => l.id);
  expect(marks.map((m) => [m.shape, m.labelId])).toEqual([
    ['rect', viva],
    ['rect', viva],
    ['ellipse', muerta],
    ['ellipse', muerta],
    ['rect', viva],
  ]);
  // One screen pixel of the picture as shown, in fractions: the drag's rounding.
  const tolerance = 1.5 / Math.min(r.width, r.height);
  marks.forEach((m, i) => {
    for (const k of ['x', 'y', 'w', 'h'] as const) expect(Math.abs(m[k] - drawn[i][k]), `mark ${i + 1} ${k}`).toBeLessThan(tolerance);
  });
  expect(marks[4].w * TIFF_SIZE.width).toBeCloseTo(marks[4].h * TIFF_SIZE.height, 6);
  for (const m of marks) await expectPainted(page, m, m.labelId === viva ? VIVA : MUERTA);

  await chooseThemeFromMenu(page, 'Claro');
  await expect(page.locator('.tr-images')).toHaveCSS('background-color', 'rgb(245, 247, 250)');
  for (const m of marks) await expectPainted(page, m, m.labelId === viva ? VIVA : MUERTA);
  await saveArtefact(page, info, 'training-light.png');
});

const SEEDED: SeedMark[] = [
  { id: 'm_a', shape: 'rect', x: 0.1, y: 0.1, w: 0.15, h: 0.2, labelId: 'l_viva' },
  { id: 'm_b', shape: 'ellipse', x: 0.5, y: 0.4, w: 0.12, h: 0.16, labelId: 'l_muerta' },
  { id: 'm_c', shape: 'rect', x: 0.7, y: 0.7, w: 0.1, h: 0.1, labelId: 'l_viva', note: 'borde' },
];

async function zoomText(page: Page): Promise<number> {
  return Number((await page.locator('.ic-zoom').innerText()).replace(/\D/g, ''));
}

async function trainingMarks(page: Page, image: number): Promise<string[]> {
  const project = await getState<Stored>(page, 'project');
  return project.trainingImages[image].marks.map((m) => m.id);
}

test('canvas gestures, keys, full screen, copy and paste, and undoing one deleted example', async ({ app, page }, info) => {
  await seedStorage(page, SIGNED_IN);
  await page.goto(app.url);
  await waitForStore(page);
  const root = (await getState<{ projectsDir: string }>(page, 'settings')).projectsDir;
  await seedTrainingProject(page, root, 'p_00000000000000c1', SEEDED, { pixelSizeUm: 0.5 });
  await page.reload();
  await waitForStore(page);
  await page.getByText('Gestos del lienzo').click();
  const canvas = page.locator('.ic-root');
  await expect(page.locator('img.ic-picture')).toBeVisible();
  await expect.poll(() => paintedAt(page, SEEDED[0], 'rect').then((p) => p.edge[3])).toBeGreaterThan(200);

  // The scale bar follows the zoom: 0.5 µm per pixel at the fitted scale.
  const fitted = await pictureRect(page);
  const bar = scaleBarFor(0.5, fitted.width / 800)!;
  await expect(page.locator('.ic-scalebar')).toContainText(bar.label);
  expect((await page.locator('.ic-scalebar-bar').boundingBox())!.width).toBeCloseTo(bar.widthPx, 0);

  // The wheel zooms about the pointer, and the page itself never scrolls with it.
  const fit = await zoomText(page);
  await page.evaluate(() => window.addEventListener('wheel', (e) => document.body.setAttribute('data-wheel-prevented', String(e.defaultPrevented))));
  const px = fitted.x + 0.3 * fitted.width;
  const py = fitted.y + 0.6 * fitted.height;
  await page.mouse.move(px, py);
  await page.mouse.wheel(0, -200);
  await expect.poll(() => zoomText(page)).toBeGreaterThan(fit);
  await expect(page.locator('body')).toHaveAttribute('data-wheel-prevented', 'true');
  const zoomed = await pictureRect(page);
  expect((px - zoomed.x) / zoomed.width).toBeCloseTo(0.3, 2);
  expect((py - zoomed.y) / zoomed.height).toBeCloseTo(0.6, 2);
  await page.keyboard.press('0');
  await expect.poll(() => zoomText(page)).toBe(fit);
  await page.keyboard.press('+');
  await expect.poll(() => zoomText(page)).toBe(Math.round(fit * 1.25));
  await page.getByRole('button', { name: 'Ajustar a la ventana (0)' }).click();
  await expect.poll(() => zoomText(page)).toBe(fit);

  // H hides the marks and says how to bring them back.
  await page.keyboard.press('h');
  await expect(page.locator('.ic-pill')).toHaveText('Marcas ocultas · H las muestra');
  expect((await paintedAt(page, SEEDED[0], 'rect')).edge[3]).toBe(0);
  await page.keyboard.press('h');
  await expect(page.locator('.ic-pill')).toHaveCount(0);
  await expectPainted(page, { ...SEEDED[0] } as StoredMark, VIVA);

  // A 3 px drag with the rectangle tool draws nothing and selects the mark under it.
  const r = await pictureRect(page);
  const bx = r.x + 0.56 * r.width;
  const by = r.y + 0.48 * r.height;
  await page.mouse.move(bx, by);
  await page.mouse.down();
  await page.mouse.move(bx + 3, by, { steps: 3 });
  await page.mouse.up();
  await expect(page.getByRole('dialog', { name: 'Etiquetar forma' })).toHaveCount(0);
  await expect(page.locator('.tr-hint')).toContainText('1–9 cambia la etiqueta');
  await expect(page.locator('.tr-mark.open')).toContainText('Muerta');

  // Full screen covers the window; Escape first belongs to the selection.
  await page.keyboard.press('f');
  const exit = page.getByRole('button', { name: 'Salir de pantalla completa (F o Esc)' });
  await expect(exit).toHaveAttribute('aria-pressed', 'true');
  expect(await canvas.boundingBox()).toEqual({ x: 0, y: 0, width: 1440, height: 900 });
  await page.keyboard.press('Escape');
  await expect(page.locator('.tr-hint')).toHaveCount(0);
  await expect(exit).toBeVisible();
  await page.keyboard.press('Escape');
  await expect(page.getByRole('button', { name: 'Pantalla completa: solo la imagen (F)' })).toBeVisible();
  await fittedPictureRect(page);

  // Typing part of a name picks the one label it matches; undo takes the mark back.
  await drag(page, [0.3, 0.7], [0.4, 0.85]);
  await page.keyboard.type('vi');
  await page.keyboard.press('Enter');
  await expect.poll(() => trainingMarks(page, 0)).toHaveLength(4);
  expect((await getState<Stored>(page, 'project')).trainingImages[0].marks[3].labelId).toBe('l_viva');
  await page.keyboard.press('Control+z');
  await expect.poll(() => trainingMarks(page, 0)).toEqual(['m_a', 'm_b', 'm_c']);

  // The quick counter: P opens its setup; each click adds a round mark, a right click removes one.
  await page.keyboard.press('p');
  const setup = page.getByRole('dialog', { name: 'Contador rápido' });
  await expect(setup).toBeVisible();
  await setup.getByLabel('Etiqueta de la tecla 1').selectOption({ label: 'Muerta' });
  await setup.getByLabel('Etiqueta de la tecla 2').selectOption({ label: 'Viva' });
  await setup.getByRole('button', { name: 'Empezar a contar' }).click();
  await expect(page.getByRole('button', { name: 'Salir de pantalla completa (F o Esc)' })).toBeVisible();
  const full = await fittedPictureRect(page);
  for (const [fx, fy] of [
    [0.05, 0.9],
    [0.15, 0.9],
    [0.25, 0.9],
  ])
    await page.mouse.click(full.x + fx * full.width, full.y + fy * full.height);
  await expect.poll(() => trainingMarks(page, 0)).toHaveLength(6);
  await page.mouse.click(full.x + 0.15 * full.width, full.y + 0.9 * full.height, { button: 'right' });
  await expect.poll(() => trainingMarks(page, 0)).toHaveLength(5);
  await saveArtefact(page, info, 'training-counting.png');
  const counted = (await getState<Stored>(page, 'project')).trainingImages[0].marks.slice(3);
  expect(counted.map((m) => [m.shape, m.labelId])).toEqual([
    ['ellipse', 'l_muerta'],
    ['ellipse', 'l_muerta'],
  ]);
  await page.keyboard.press('Escape');
  await expect(page.getByRole('button', { name: 'Pantalla completa: solo la imagen (F)' })).toBeVisible();
  // Three clicks and one removal: four steps back.
  for (let i = 0; i < 4; i++) await page.keyboard.press('Control+z');
  await expect.poll(() => trainingMarks(page, 0)).toEqual(['m_a', 'm_b', 'm_c']);

  // Copy every mark, step to the next picture, paste.
  await page.keyboard.press('Control+c');
  await expect(page.getByRole('status').filter({ hasText: 'Se copiaron 3 marcas' })).toBeVisible();
  await page.keyboard.press('ArrowRight');
  await expect(page.locator('.tr-image-row').nth(1)).toHaveClass(/selected/);
  await page.keyboard.press('Control+v');
  await expect(page.getByRole('status').filter({ hasText: 'Se pegaron 3 marcas' })).toBeVisible();
  await expect.poll(() => trainingMarks(page, 1)).toHaveLength(3);

  // Two examples deleted in the gallery; the first toast's undo restores the first one only.
  await page.getByRole('tab', { name: /Ejemplos/ }).click();
  const vivaTile = page.locator('.tr-section').nth(0).locator('.tr-tile').first();
  const muertaTile = page.locator('.tr-section').nth(1).locator('.tr-tile').first();
  await expect(page.locator('.tr-tile')).toHaveCount(6);
  await saveArtefact(page, info, 'training-examples.png');
  await vivaTile.hover();
  await vivaTile.getByRole('button', { name: 'Eliminar ejemplo' }).click();
  await muertaTile.hover();
  await muertaTile.getByRole('button', { name: 'Eliminar ejemplo' }).click();
  await expect.poll(() => trainingMarks(page, 0)).toEqual(['m_c']);
  const toasts = page.getByRole('status').filter({ hasText: 'Ejemplo eliminado' });
  await expect(toasts).toHaveCount(2);
  await toasts.first().getByRole('button', { name: 'Deshacer' }).click();
  await expect.poll(() => trainingMarks(page, 0)).toEqual(['m_a', 'm_c']);
  await expect(page.locator('.tr-tile')).toHaveCount(5);
});
