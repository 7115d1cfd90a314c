// Calibration through the training screen against serve mode: a line drawn along a
// synthetic scale bar of known length gives µm per pixel, and the canvas then shows a
// scale bar and the marks' sizes in µm.

import type { Page } from '@playwright/test';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { expect, seedStorage, SIGNED_IN, test } from './fixtures';
import { getState, waitForStore } from './store';
import { createProjectWithPictures } from './trainingFixtures';

test.use({ viewport: { width: 1440, height: 900 } });

const PICTURE = { width: 1000, height: 600 };
/** A white bar 400 px long, as a microscope burns into its pictures; 100 µm in the test. */
const BAR = { x0: 100, x1: 500, y: 544 };
const CELL = { x: 700, y: 250, r: 40 };

async function scaleBarPicture(page: Page): Promise<Buffer> {
  const dataUrl = await page.evaluate(
    ({ size, bar, cell }) => {
      const canvas = document.createElement('canvas');
      canvas.width = size.width;
      canvas.height = size.height;
      const ctx = canvas.getContext('2d')!;
      ctx.fillStyle = '#101018';
      ctx.fillRect(0, 0, size.width, size.height);
      ctx.fillStyle = '#fff';
      ctx.fillRect(bar.x0, bar.y - 4, bar.x1 - bar.x0, 8);
      ctx.fillStyle = '#7ad';
      ctx.beginPath();
      ctx.arc(cell.x, cell.y, cell.r, 0, Math.PI * 2);
      ctx.fill();
      return canvas.toDataURL('image/png');
    },
    { size: PICTURE, bar: BAR, cell: CELL },
  );
  return Buffer.from(dataUrl.slice(dataUrl.indexOf(',') + 1), 'base64');
}

/** Screen position of a picture pixel on the canvas found by `root`. */
async function at(page: Page, root: string, x: number, y: number): Promise<[number, number]> {
  const r = (await page.locator(`${root} img.ic-picture`).boundingBox())!;
  return [r.x + (x / PICTURE.width) * r.width, r.y + (y / PICTURE.height) * r.height];
}

test('a line along a scale bar calibrates the picture; the canvas shows a scale bar and sizes in µm', async ({ app, page }) => {
  await seedStorage(page, SIGNED_IN);
  await page.goto(app.url);
  await waitForStore(page);
  writeFileSync(join(app.home, 'barra.png'), await scaleBarPicture(page));

  await createProjectWithPictures(page, 'Calibración HeLa', ['barra.png']);
  await expect(page.locator('.ic-scalebar')).toHaveCount(0);

  await page.getByTitle('µm por píxel del proyecto y de las imágenes').click();
  const dialog = page.getByRole('dialog', { name: 'Calibración' });
  await expect(dialog.getByText(/^Ahora: Sin calibrar · 1000×600 px$/)).toBeVisible();
  const canvas = '[role="dialog"] .cal-canvas';
  await expect(page.locator(`${canvas} img.ic-picture`)).toBeVisible();

  // Drawn 30 px low at its end: Shift keeps it on the horizontal through the start.
  const [ax, ay] = await at(page, canvas, BAR.x0, BAR.y);
  const [bx, by] = await at(page, canvas, BAR.x1, BAR.y + 30);
  await page.mouse.move(ax, ay);
  await page.mouse.down();
  await page.keyboard.down('Shift');
  await page.mouse.move((ax + bx) / 2, (ay + by) / 2, { steps: 4 });
  await page.mouse.move(bx, by, { steps: 4 });
  await page.mouse.up();
  await page.keyboard.up('Shift');
  const line = page.locator(`${canvas} .ic-line-tool line`).first();
  expect(await line.getAttribute('y1')).toBe(await line.getAttribute('y2'));

  // Pointer positions keep their fractions, so the line measures the bar to the pixel.
  const reading = dialog.locator('.cal-line-row');
  await expect(reading.locator('strong').first()).toHaveText('400 px');
  await dialog.getByLabel('Largo real').fill('100');
  await expect(dialog.locator('.cal-measured')).toHaveText('= 0,25 µm/px');
  // The same bar read as 0,1 mm gives the same value.
  await dialog.getByLabel('Largo real').fill('0,1');
  await dialog.getByLabel('Unidad').selectOption('mm');
  await expect(dialog.locator('.cal-measured')).toHaveText('= 0,25 µm/px');
  // A lax number is refused rather than read as something else.
  await dialog.getByLabel('µm por píxel de la imagen').fill('0,5 mm');
  await expect(dialog.getByRole('alert')).toContainText('sin separador de miles ni unidad');
  await expect(dialog.getByLabel('µm por píxel de la imagen').locator('..').getByRole('button', { name: 'Guardar' })).toBeDisabled();

  await dialog.getByRole('button', { name: 'Aplicar a esta imagen' }).click();
  await expect(page.getByRole('status').filter({ hasText: 'Calibración de barra.png: 0,25 µm/px' })).toBeVisible();
  await expect(dialog.getByText('Ahora: 0,25 µm/px (propia de la imagen) · 1000×600 px · campo 0,25×0,15 mm')).toBeVisible();
  await dialog.getByRole('button', { name: 'Cerrar' }).click();
  await expect(dialog).toHaveCount(0);

  const project = await getState<{ trainingImages: { pixelSizeUm?: number }[] }>(page, 'project');
  expect(project.trainingImages[0].pixelSizeUm).toBeCloseTo(0.25, 5);

  // The canvas now has a scale bar, and a mark drawn around the 80 px cell reads about 20 µm.
  await expect(page.locator('.ic-scalebar')).toHaveAttribute('aria-label', /^Barra de escala: \d+ µm$/);
  await page.keyboard.press('c');
  const [cx0, cy0] = await at(page, '.tr-annotator', CELL.x - CELL.r, CELL.y - CELL.r);
  const [cx1, cy1] = await at(page, '.tr-annotator', CELL.x + CELL.r, CELL.y + CELL.r);
  await page.mouse.move(cx0, cy0);
  await page.mouse.down();
  await page.mouse.move(cx1, cy1, { steps: 6 });
  await page.mouse.up();
  await page.keyboard.type('Viva');
  await page.keyboard.press('Enter');
  const size = await page
    .locator('.tr-annotator')
    .getByText(/^\d+,\d µm$/)
    .first()
    .innerText();
  expect(Math.abs(Number(size.replace(' µm', '').replace(',', '.')) - 20)).toBeLessThan(1);
});
