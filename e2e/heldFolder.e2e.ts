// Pictures imported into a project the tab has left, while another process holds that
// project's folder (a window stuck in a save, a slow mount) for longer than a save waits:
// the import waits it out instead of dropping the pictures.

import { spawn } from 'node:child_process';
import { existsSync, mkdirSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import type { Route } from '@playwright/test';
import { expect, seedStorage, SIGNED_IN, test } from './fixtures';
import { openFromProjectsScreen, PROJECT, projectsDir, readProjectFile, waitForStore } from './store';
import { writeTrainingPictures } from './trainingFixtures';

/**
 * Another process's exclusive lock on `folder`, as a second Vireta takes it, held until
 * `release` exists; `ended` is its exit code.
 */
async function holdFolder(folder: string, release: string): Promise<{ ended: Promise<number | null> }> {
  const held = `${release}.held`;
  const holder = spawn('flock', ['--', folder, 'sh', '-c', 'touch "$1"; while [ ! -e "$2" ]; do sleep 0.1; done', 'sh', held, release], {
    stdio: 'ignore',
  });
  const ended = new Promise<number | null>((resolve) => holder.once('exit', resolve));
  await expect.poll(() => existsSync(held)).toBe(true);
  return { ended };
}

test("pictures imported into a project the tab left wait out a folder another process holds past a save's 5 s", async ({ app, page }) => {
  await seedStorage(page, { 'vireta.settings': {}, ...SIGNED_IN });
  await page.goto(app.url);
  await waitForStore(page);
  const root = await projectsDir(page);
  const other = { ...PROJECT, id: 'p_00000000000000bb', name: 'Conteo de neutrófilos' };
  for (const p of [PROJECT, other]) {
    mkdirSync(join(root, p.id), { recursive: true });
    writeFileSync(join(root, p.id, 'project.json'), JSON.stringify(p));
  }
  const file = join(root, PROJECT.id, 'project.json');
  const { png } = await writeTrainingPictures(page, app.home);
  await openFromProjectsScreen(page, PROJECT, 'training');

  // Every answer to a save, to see the held folder refuse one.
  const busy: string[] = [];
  page.on('response', (r) => {
    if (new URL(r.url()).pathname !== '/__ipc/write_project' || r.ok()) return;
    void r.text().then((t) => t.startsWith('BUSY') && busy.push(t));
  });
  // The import is held at the native side until the tab has left the project.
  const held: Route[] = [];
  await page.route('**/__ipc/import_image*', (route) => void held.push(route));
  await page
    .locator('.tr-empty')
    .getByRole('button', { name: /Agregar imágenes/ })
    .click();
  const picker = page.getByRole('dialog');
  await picker.getByRole('option', { name: png }).click();
  await picker.getByRole('button', { name: 'Abrir' }).click();
  await expect.poll(() => held.length).toBe(1);
  await page.getByRole('button', { name: 'Cambiar de proyecto' }).click();
  await page.getByRole('menuitem', { name: other.name }).click();
  await expect(page.getByRole('button', { name: 'Cambiar de proyecto' })).toContainText(other.name);

  const release = join(app.home, 'soltar-carpeta');
  const holder = await holdFolder(dirname(file), release);
  try {
    await held[0].continue();
    // The record's write waited its 5 s for the folder and was told BUSY; then the holder lets go.
    await expect.poll(() => busy.length).toBeGreaterThan(0);
  } finally {
    writeFileSync(release, '');
  }
  expect(await holder.ended).toBe(0);

  await expect(page.getByRole('status').filter({ hasText: `Se agregó 1 imagen a «${PROJECT.name}»` })).toBeVisible();
  const pictures = readProjectFile(file).trainingImages as { id: string; name: string }[];
  expect(pictures.map((i) => i.name)).toEqual([png]);
  expect(existsSync(join(root, PROJECT.id, 'images', `${pictures[0].id}.png`))).toBe(true);
  await expect(page.getByRole('status').filter({ hasText: 'No se pudieron agregar' })).toHaveCount(0);
});
