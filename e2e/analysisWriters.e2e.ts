// The writers of the analysis screens: a batch import that ends after the tab left its
// project, and the duplicate and the send to training of a project that is gone. Pictures
// land in the batch they were added to, or each one is named with why; a gone project is
// refused before anything is written, and a gone answer puts the tab in the gone state.

import { existsSync, readdirSync, renameSync } from 'node:fs';
import { join } from 'node:path';
import type { Page, Request, Route } from '@playwright/test';
import { cellsIn, openSeededProject, seedAnalysedProject, VIVA } from './chamberSeed';
import { expect, test } from './fixtures';
import { readProjectFile, TAB_NAMES } from './store';
import { writeTrainingPictures } from './trainingFixtures';

const GONE_TEXT = 'El proyecto ya no está en la carpeta de proyectos (se borró o se movió, o la carpeta ya no está donde estaba)';
const GONE_STATUS = 'No guardado: el proyecto ya no está';
const GONE_TITLE = 'Este proyecto ya no está en la carpeta de proyectos';

const FIRST = { id: 'p_00000000000000a1', name: 'Conteo de linfocitos' };
const SECOND = { id: 'p_00000000000000b2', name: 'Conteo de neutrófilos' };

interface StoredImage {
  id: string;
  name: string;
  status: string;
  sentToTraining?: boolean;
}
interface Stored {
  analyses: { name: string; images: StoredImage[] }[];
  trainingImages: unknown[];
}

const stored = (root: string, id: string) => readProjectFile(join(root, id, 'project.json')) as unknown as Stored;
const pictureFiles = (root: string, id: string) => readdirSync(join(root, id, 'images')).sort();

/** The first project with one analysed batch of two pictures, open on the analysis tab. */
async function openAnalysed(page: Page, url: string): Promise<string> {
  let root = '';
  await openSeededProject(page, url, FIRST.name, async (dir) => {
    root = dir;
    const cells = cellsIn({ x: 100, y: 100, size: 300 }, 4, VIVA.id);
    await seedAnalysedProject(page, dir, FIRST.id, FIRST.name, [
      {
        name: 'Lote',
        images: [
          { name: 'campo_1.png', cells },
          { name: 'campo_2.png', cells },
        ],
      },
    ]);
  });
  return root;
}

/** The tab holds the project gone, as a refused save would: its status, and its dialog, which is closed here. */
async function heldGone(page: Page): Promise<void> {
  await expect(page.getByRole('button', { name: GONE_STATUS })).toBeVisible();
  await expect(page.getByText(/^Guardado/)).toHaveCount(0);
  const dialog = page.getByRole('dialog', { name: GONE_TITLE });
  await dialog.getByRole('button', { name: 'Cerrar' }).click();
  await expect(dialog).toHaveCount(0);
}

/** Puts the projects folder back and lets the gone tab write again, through its dialog. */
async function putBackAndRetry(page: Page, root: string): Promise<void> {
  renameSync(`${root} movida`, root);
  await page.getByRole('button', { name: GONE_STATUS }).click();
  await page.getByRole('dialog', { name: GONE_TITLE }).getByRole('button', { name: 'Reintentar' }).click();
  await expect(page.getByText(/^Guardado/)).toBeVisible();
}

test('a batch import that ends after the tab opened another project: the pictures land in the batch they were added to', async ({ app, page }) => {
  const { tiff, png, jpeg } = await writeTrainingPictures(page, app.home);
  let root = '';
  await openSeededProject(page, app.url, FIRST.name, async (dir) => {
    root = dir;
    await seedAnalysedProject(page, dir, FIRST.id, FIRST.name, [{ name: 'Lote 1', images: [], extra: { status: 'draft' } }]);
    await seedAnalysedProject(page, dir, SECOND.id, SECOND.name, []);
  });

  // The pictures are held at the native side until the tab has left the project.
  const held: Route[] = [];
  let holding = true;
  await page.route('**/__ipc/import_image*', (route) => void (holding ? held.push(route) : route.fallback()));
  await page.getByText('Agregar imágenes al lote', { exact: true }).click();
  const picker = page.getByRole('dialog');
  for (const name of [tiff, png, jpeg]) await picker.getByRole('option', { name }).click();
  await picker.getByRole('button', { name: 'Abrir' }).click();
  await expect.poll(() => held.length).toBeGreaterThan(0);
  await page.getByRole('button', { name: 'Cambiar de proyecto' }).click();
  await page.getByRole('menuitem', { name: SECOND.name }).click();
  await expect(page.getByRole('button', { name: 'Cambiar de proyecto' })).toContainText(SECOND.name);
  holding = false;
  for (const route of held) await route.fallback();

  await expect(page.getByRole('status').filter({ hasText: `Se agregaron 3 imágenes a «Lote 1» de «${FIRST.name}»` })).toBeVisible();
  await expect(page.getByText('Esperá a que termine o pausá el análisis')).toHaveCount(0);
  const images = stored(root, FIRST.id).analyses[0].images;
  expect(images.map((i) => `${i.name} ${i.status}`).sort()).toEqual([tiff, png, jpeg].map((n) => `${n} pending`).sort());
  expect(pictureFiles(root, FIRST.id)).toEqual(images.map((i) => `${i.id}.png`).sort());
  expect(stored(root, SECOND.id).analyses).toEqual([]);

  // Back in the first project, the batch shows them.
  await page.getByRole('button', { name: 'Cambiar de proyecto' }).click();
  await page.getByRole('menuitem', { name: FIRST.name }).click();
  await expect(page.getByRole('button', { name: 'Cambiar de proyecto' })).toContainText(FIRST.name);
  await page.getByRole('navigation', { name: 'Navegación principal' }).getByRole('button', { name: TAB_NAMES.analysis }).click();
  await expect(page.locator('[data-image-id]')).toHaveCount(3);
});

test('duplicating an analysis of a project whose folder went away: refused as gone, nothing added, the tab holds it gone', async ({ app, page }) => {
  const root = await openAnalysed(page, app.url);
  const copies: Request[] = [];
  page.on('request', (r) => void (new URL(r.url()).pathname === '/__ipc/copy_image' && copies.push(r)));
  const duplicate = async () => {
    await page.getByRole('button', { name: 'Más acciones del análisis' }).click();
    await page.getByRole('menuitem', { name: 'Duplicar como borrador' }).click();
  };
  const gone = page.getByRole('status').filter({ hasText: GONE_TEXT });

  // The tab does not know yet: the copy of the first picture answers that the project is gone.
  renameSync(root, `${root} movida`);
  await duplicate();
  await expect(gone).toHaveCount(1);
  await heldGone(page);
  expect(copies).toHaveLength(1);

  // Now held as gone: refused before any copy.
  await duplicate();
  await expect(gone).toHaveCount(2);
  expect(copies).toHaveLength(1);
  await expect(page.getByText('Lote (copia)')).toHaveCount(0);
  await expect(page.getByText(/^Se creó/)).toHaveCount(0);
  expect(existsSync(root)).toBe(false);

  // Put back, the retry writes no analysis without its pictures.
  await putBackAndRetry(page, root);
  expect(stored(root, FIRST.id).analyses.map((a) => a.name)).toEqual(['Lote']);
  expect(pictureFiles(root, FIRST.id)).toHaveLength(2);
});

test('"Enviar a entrenamiento" in a project whose folder went away: the tab holds it gone and nothing is sent', async ({ app, page }) => {
  const root = await openAnalysed(page, app.url);
  await page.locator('[data-image-id]').first().click();
  const send = page.getByRole('button', { name: 'Enviar a entrenamiento' });
  await expect(send).toBeEnabled();
  renameSync(root, `${root} movida`);
  await send.click();
  await expect(page.getByRole('status').filter({ hasText: `No se pudo enviar a entrenamiento: ${GONE_TEXT}` })).toBeVisible();
  await heldGone(page);
  await expect(page.getByRole('button', { name: 'Enviada a entrenamiento' })).toHaveCount(0);
  expect(existsSync(root)).toBe(false);

  await putBackAndRetry(page, root);
  const record = stored(root, FIRST.id);
  expect(record.trainingImages).toEqual([]);
  expect(record.analyses[0].images.map((i) => i.sentToTraining ?? false)).toEqual([false, false]);
  expect(pictureFiles(root, FIRST.id)).toHaveLength(2);
});
