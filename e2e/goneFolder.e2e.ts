// A projects folder that went away (the default one or one the user chose; renamed, or on a
// disk or share not connected now), and a project record on disk that cannot be read:
// nothing is written or made at the old place from any screen, a new tab or a reload, and
// each tab says what happened.

import { existsSync, mkdirSync, readdirSync, readFileSync, renameSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import type { Page } from '@playwright/test';
import { expect, seedStorage, SIGNED_IN, test } from './fixtures';
import { openProjectShell, PROJECT, projectsDir, waitForStore } from './store';
import { writeTrainingPictures } from './trainingFixtures';

async function start(page: Page, url: string): Promise<void> {
  await seedStorage(page, { 'vireta.settings': {}, ...SIGNED_IN });
  await page.goto(url);
  await waitForStore(page);
}

/** Makes `folder` the projects folder as the folder dialog of Configuración would. */
async function chooseProjectsFolder(page: Page, folder: string): Promise<void> {
  mkdirSync(folder, { recursive: true });
  await page.evaluate(async (path) => {
    const w = window as unknown as {
      __viretaChannel: { invoke: (command: string, args: unknown) => Promise<unknown> };
      __viretaStore: { getState: () => { setSettings: (patch: { projectsDir: string }) => void } };
    };
    await w.__viretaChannel.invoke('dialog.choose', { paths: [path] });
    w.__viretaStore.getState().setSettings({ projectsDir: path });
  }, folder);
  await expect.poll(() => projectsDir(page)).toBe(folder);
}

test('a chosen projects folder renamed away: no picture lands at the old place and a new tab says the folder is missing', async ({
  app,
  page,
  context,
}) => {
  await start(page, app.url);
  const chosen = join(app.home, 'Disco externo', 'Vireta');
  await chooseProjectsFolder(page, chosen);
  const pictures = await writeTrainingPictures(page, app.home);
  await openProjectShell(page, 'training');

  renameSync(chosen, `${chosen} movida`);
  await page
    .locator('.tr-empty')
    .getByRole('button', { name: /Agregar imágenes/ })
    .click();
  const picker = page.getByRole('dialog');
  await picker.getByRole('option', { name: pictures.png }).click();
  await picker.getByRole('button', { name: 'Abrir' }).click();
  // However the refusal is worded, the import ends without a picture.
  await expect(page.getByText(/No se pudieron importar|ya no está/).first()).toBeVisible();
  await expect(page.getByText(/Se agreg/)).toHaveCount(0);
  await expect(page.locator('.tr-image-row')).toHaveCount(0);
  expect(existsSync(chosen)).toBe(false);
  expect(existsSync(join(`${chosen} movida`, PROJECT.id, 'images'))).toBe(false);

  // A new tab on the same settings: the folder is said to be missing, and not made empty.
  const second = await context.newPage();
  await second.goto(app.url);
  await waitForStore(second);
  await expect(second.getByText('No se encuentra la carpeta de proyectos')).toBeVisible();
  await expect(second.getByText(`La carpeta «${chosen}» no está`)).toBeVisible();
  await expect(second.getByText('Todavía no tenés proyectos')).toHaveCount(0);
  expect(existsSync(chosen)).toBe(false);
  await second.getByRole('button', { name: 'Reintentar' }).click();
  // The retry has answered once the button is back: the folder is moved back only after it.
  await expect(second.getByRole('button', { name: 'Reintentar', exact: true })).toBeEnabled();
  await expect(second.getByText('No se encuentra la carpeta de proyectos')).toBeVisible();
  expect(existsSync(chosen)).toBe(false);

  // Back in its place, "Reintentar" lists its project.
  renameSync(`${chosen} movida`, chosen);
  await second.getByRole('button', { name: 'Reintentar' }).click();
  await expect(second.getByRole('button', { name: `Acciones de ${PROJECT.name}` })).toBeVisible();
  await expect(second.getByText('No se encuentra la carpeta de proyectos')).toHaveCount(0);
});

/** The projects screen of `tab` says `folder` is missing, and not that it is empty. */
async function expectMissing(tab: Page, folder: string): Promise<void> {
  await expect(tab.getByText('No se encuentra la carpeta de proyectos')).toBeVisible();
  await expect(tab.getByText(`La carpeta «${folder}» no está`)).toBeVisible();
  await expect(tab.getByText('Todavía no tenés proyectos')).toHaveCount(0);
}

test('the default projects folder renamed away while a project is open: a new tab and a reload make nothing and say it is missing; back, "Reintentar" lists it', async ({
  app,
  page,
  context,
}) => {
  await start(page, app.url);
  // The first start makes the default folder, empty.
  const folder = await projectsDir(page);
  expect(folder).toBe(join(app.home, 'Documents', 'Vireta'));
  await expect(page.getByText('Todavía no tenés proyectos')).toBeVisible();
  expect(readdirSync(folder)).toEqual([]);
  await openProjectShell(page, 'training');

  renameSync(folder, `${folder} movida`);
  const second = await context.newPage();
  await second.goto(app.url);
  await waitForStore(second);
  await expectMissing(second, folder);
  await page.reload();
  await waitForStore(page);
  await expectMissing(page, folder);
  // Creating a project there is refused as well, rather than making the folder for it.
  await page.getByRole('button', { name: /Nuevo proyecto/ }).click();
  await page.getByLabel('Nombre').fill('Otro conteo');
  await page.getByRole('button', { name: 'Crear proyecto' }).click();
  await expect(page.getByText(/La carpeta no existe/).first()).toBeVisible();
  await page.getByRole('button', { name: 'Cancelar' }).click();
  expect(existsSync(folder)).toBe(false);

  // Moved back: it takes its place (not a place inside an empty one made meanwhile).
  renameSync(`${folder} movida`, folder);
  expect(readdirSync(folder)).toEqual([PROJECT.id]);
  for (const tab of [second, page]) {
    await tab.getByRole('button', { name: 'Reintentar' }).click();
    await expect(tab.getByRole('button', { name: `Acciones de ${PROJECT.name}` })).toBeVisible();
    await expect(tab.getByText('No se encuentra la carpeta de proyectos')).toHaveCount(0);
  }
});

test('a projects folder whose only project cannot be read says why in Spanish, not that it has no projects', async ({ app, page }) => {
  await start(page, app.url);
  const folder = await projectsDir(page);
  // Written compact by another program, its first comma lost; no backup.
  mkdirSync(join(folder, 'p_roto'));
  writeFileSync(join(folder, 'p_roto', 'project.json'), JSON.stringify({ ...PROJECT, id: 'p_roto' }).replace(',', ' '));
  await page.reload();
  await waitForStore(page);
  await expect(page.getByText('No se pudo leer el proyecto de esta carpeta')).toBeVisible();
  await expect(
    page.getByText(/^carpeta p_roto: project\.json dañado \(no es JSON válido en la línea 1, columna \d+\) y sin copia de respaldo$/),
  ).toBeVisible();
  await expect(page.getByText('Todavía no tenés proyectos')).toHaveCount(0);
  await expect(page.getByText(/parse error|syntax error/)).toHaveCount(0);

  // Mended by hand, "Reintentar" lists it.
  writeFileSync(join(folder, 'p_roto', 'project.json'), JSON.stringify({ ...PROJECT, id: 'p_roto' }));
  await page.getByRole('button', { name: 'Reintentar' }).click();
  await expect(page.getByRole('button', { name: `Acciones de ${PROJECT.name}` })).toBeVisible();
});

test('a record on disk damaged with no backup: the save says it cannot be read, leaves the file and offers the changes', async ({ app, page }) => {
  await start(page, app.url);
  const file = await openProjectShell(page, 'context');
  // Written compact by another program, its first comma lost; no backup yet.
  const damaged = JSON.stringify({ ...PROJECT, updatedAt: 0 }).replace(',', ' ');
  writeFileSync(file, damaged);

  await page.getByLabel('Notas del equipo').fill('Nota sobre un archivo dañado');
  const dialog = page.getByRole('dialog', { name: 'No se pudo leer el proyecto guardado' });
  await expect(dialog).toContainText('no se guardó nada encima y quedó como estaba');
  await expect(dialog.getByRole('button', { name: 'Guardar en un archivo…' })).toBeVisible();
  await expect(dialog.getByRole('button', { name: 'Reintentar' })).toBeVisible();
  await expect(page.getByRole('button', { name: 'No guardado: el proyecto guardado no se puede leer' })).toBeVisible();
  await expect(page.getByText(/se borró o se movió/)).toHaveCount(0);
  await expect(page.getByLabel('Notas del equipo')).toHaveValue('Nota sobre un archivo dañado');
  expect(readFileSync(file, 'utf8')).toBe(damaged);
  // No backup made of it, and no copy of the tab's version beside it.
  expect(readdirSync(dirname(file)).filter((name) => name !== 'CONTEXTO.md')).toEqual(['project.json']);
});
