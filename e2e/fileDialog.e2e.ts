// The in-page file dialog of serve mode under a person's double click: the folder opens on
// the second press, so that press never lands on a picture the opened folder draws under
// the pointer, and only the picture the user then picks is imported.

import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Locator, Page } from '@playwright/test';
import { expect, seedStorage, SIGNED_IN, test } from './fixtures';
import { getState, waitForStore } from './store';
import { sixteenBitTiff } from './trainingFixtures';

// More pictures than folders in the home folder, so a file is drawn where the folder was.
const PICTURES = Array.from({ length: 12 }, (_, i) => `foto_${String(i + 1).padStart(2, '0')}.tif`);

async function centre(row: Locator): Promise<{ x: number; y: number }> {
  const box = (await row.boundingBox())!;
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
}

/** The name of the row drawn at a point of the page. */
function rowAt(page: Page, at: { x: number; y: number }): Promise<string | null> {
  return page.evaluate(({ x, y }) => document.elementFromPoint(x, y)?.closest('[role="option"]')?.textContent ?? null, at);
}

test('a double click on a folder in the import dialog opens it and imports nothing inside it', async ({ app, page }) => {
  const folder = join(app.home, 'lote');
  mkdirSync(folder);
  const tiff = sixteenBitTiff();
  for (const name of PICTURES) writeFileSync(join(folder, name), tiff);

  await seedStorage(page, SIGNED_IN);
  await page.goto(app.url);
  await waitForStore(page);
  await page.getByRole('button', { name: 'Crear el primer proyecto' }).click();
  await page.getByLabel('Nombre').fill('Lote de fotos');
  await page.getByRole('button', { name: 'Crear proyecto' }).click();
  await page
    .locator('.tr-empty')
    .getByRole('button', { name: /Agregar imágenes/ })
    .click();
  const dialog = page.getByRole('dialog');
  await expect(dialog.getByRole('heading', { name: 'Agregar imágenes' })).toBeVisible();
  const route = dialog.getByLabel('Ruta');
  await expect(route).toHaveValue(app.home);
  const lote = dialog.getByRole('option', { name: 'lote' });
  const selected = dialog.getByRole('option', { selected: true });
  const opened = async () => {
    await expect(route).toHaveValue(folder);
    await expect(dialog.getByRole('option', { name: PICTURES[0] })).toBeVisible();
    await expect(selected).toHaveCount(0);
    await expect(dialog.getByRole('button', { name: 'Abrir' })).toBeDisabled();
  };

  // A single click only selects the folder.
  await lote.click();
  await expect(lote).toHaveAttribute('aria-selected', 'true');
  await expect(route).toHaveValue(app.home);

  await lote.dblclick();
  await opened();

  // A person's double click: the second press, at the same point, comes once the first has
  // done what it does (selected the folder, or opened it and drawn its pictures), counted by
  // the browser as the second of a double click.
  await dialog.getByRole('button', { name: 'Carpeta superior' }).click();
  await expect(route).toHaveValue(app.home);
  const at = await centre(lote);
  await page.mouse.move(at.x, at.y);
  await page.mouse.down();
  await page.mouse.up();
  await expect(selected.or(dialog.getByRole('option', { name: PICTURES[0] })).first()).toBeVisible();
  await page.mouse.down({ clickCount: 2 });
  await page.mouse.up({ clickCount: 2 });
  await opened();
  // Where the second press came, the opened folder draws a picture: it was left alone.
  expect(await rowAt(page, at)).toMatch(/^foto_\d\d\.tif$/);

  // Enter on a folder's row opens it too.
  await dialog.getByRole('button', { name: 'Carpeta superior' }).click();
  await expect(route).toHaveValue(app.home);
  await lote.focus();
  await page.keyboard.press('Enter');
  await opened();

  await dialog.getByRole('option', { name: PICTURES[4] }).click();
  await dialog.getByRole('button', { name: 'Abrir' }).click();
  await expect(page.getByRole('status').filter({ hasText: 'Se agregó 1 imagen' })).toBeVisible();
  const project = await getState<{ trainingImages: { name: string }[] }>(page, 'project');
  expect(project.trainingImages.map((i) => i.name)).toEqual([PICTURES[4]]);
});
