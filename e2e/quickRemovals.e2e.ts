// Two pictures, then two PDFs, removed one right after the other through the screens: the
// second removal comes while the save of the first is still being written. Each file goes
// once a record without it is on disk, none before.

import { existsSync, mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Page, Route } from '@playwright/test';
import { paperPdf } from './documentsFixtures';
import { expect, seedStorage, SIGNED_IN, test } from './fixtures';
import { openFromProjectsScreen, projectsDir, readProjectFile, TAB_NAMES, waitForStore } from './store';
import { seedTrainingProject } from './trainingFixtures';

/** Holds every save at the native side's door until `release` is called; later ones pass. */
async function holdSaves(page: Page) {
  const held: Route[] = [];
  let holding = true;
  await page.route('**/__ipc/write_project*', (route) => void (holding ? held.push(route) : route.fallback()));
  return {
    count: () => held.length,
    async release() {
      holding = false;
      for (const route of held.splice(0)) await route.continue();
    },
  };
}

test('two pictures and two PDFs removed within one save: every file goes once the record without it is saved', async ({ app, page }) => {
  await seedStorage(page, { 'vireta.settings': {}, ...SIGNED_IN });
  await page.goto(app.url);
  await waitForStore(page);
  const root = await projectsDir(page);
  const id = 'p_00000000000000dd';
  const docs = ['doc_0000000000000001', 'doc_0000000000000002'];
  await seedTrainingProject(page, root, id, [], {
    documents: docs.map((d, i) => ({ id: d, name: `articulo_${i + 1}.pdf`, sizeBytes: 1, addedAt: 1, status: 'pending' })),
  });
  mkdirSync(join(root, id, 'docs'), { recursive: true });
  for (const d of docs) writeFileSync(join(root, id, 'docs', `${d}.pdf`), await paperPdf());
  const file = join(root, id, 'project.json');
  const pictures = ['img_0000000000000001', 'img_0000000000000002'].map((i) => join(root, id, 'images', `${i}.png`));
  const pdfs = docs.map((d) => join(root, id, 'docs', `${d}.pdf`));
  await openFromProjectsScreen(page, { id, name: 'Gestos del lienzo' }, 'training');

  let saves = await holdSaves(page);
  for (const name of ['campo_1.png', 'campo_2.png']) {
    await page.locator('.tr-image-row').filter({ hasText: name }).hover();
    await page.getByRole('button', { name: `Quitar imagen ${name}`, exact: true }).click();
    await page.getByRole('dialog', { name: 'Quitar imagen' }).getByRole('button', { name: 'Quitar' }).click();
    await expect.poll(saves.count).toBe(1);
  }
  await expect(page.locator('.tr-image-row')).toHaveCount(0);
  // Nothing is gone while no record without them is saved.
  expect(pictures.map(existsSync)).toEqual([true, true]);
  await saves.release();
  await expect.poll(() => (readProjectFile(file).trainingImages as unknown[]).length).toBe(0);
  await expect.poll(() => pictures.map(existsSync)).toEqual([false, false]);

  await page.getByRole('navigation', { name: 'Navegación principal' }).getByRole('button', { name: TAB_NAMES.documents }).click();
  saves = await holdSaves(page);
  for (const name of ['articulo_1.pdf', 'articulo_2.pdf']) {
    await page.getByRole('button', { name: `Quitar ${name}`, exact: true }).click();
    await page.getByRole('dialog', { name: 'Quitar documento' }).getByRole('button', { name: 'Quitar' }).click();
    await expect.poll(saves.count).toBe(1);
  }
  expect(pdfs.map(existsSync)).toEqual([true, true]);
  await saves.release();
  await expect.poll(() => (readProjectFile(file).documents as unknown[]).length).toBe(0);
  await expect.poll(() => pdfs.map(existsSync)).toEqual([false, false]);
});
