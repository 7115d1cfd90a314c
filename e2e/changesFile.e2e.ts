// A file of unsaved changes ("… (cambios sin guardar).json") chosen through "Importar":
// for a project of the folder the page asks before anything is applied, naming the
// project and the file; a file the page cannot take is refused in Spanish, a large one too.

import { closeSync, openSync, readFileSync, writeFileSync, writeSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from '@playwright/test';
import { expect, seedStorage, SIGNED_IN, test, untilFinished } from './fixtures';
import { PROJECT, projectsDir, readProjectFile, waitForStore, openProjectShell } from './store';

const SAVED = { ...PROJECT, updatedAt: 1_765_000_000_000, labels: [{ id: 'lbl_1', name: 'Linfocito', color: '#22d3ee', description: '' }] };

async function start(page: Page, url: string): Promise<void> {
  await seedStorage(page, { 'vireta.settings': {}, ...SIGNED_IN });
  await page.goto(url);
  await waitForStore(page);
}

/** "Importar" on the projects screen, the file chosen in the in-page dialog. */
async function importFile(page: Page, folder: string, name: string): Promise<void> {
  await page.getByRole('button', { name: 'Importar' }).click();
  const dialog = page.getByRole('dialog').last();
  // The folder it opens on is shown first: typed over before, the route would get both.
  await expect(dialog.getByLabel('Ruta')).not.toHaveValue('');
  await dialog.getByLabel('Ruta').fill(folder);
  await dialog.getByRole('button', { name: 'Ir', exact: true }).click();
  await expect(dialog.getByLabel('Ruta')).toHaveValue(folder);
  await dialog.getByRole('option', { name }).click();
  await dialog.getByRole('button', { name: 'Abrir' }).click();
}

const question = (page: Page, file: string) => page.getByRole('dialog', { name: `Cambios sin guardar en «${file}»` });

test('a changes file of a project in the folder: asked first, naming both; "Cancelar" leaves the disk, "Aplicar los cambios" applies', async ({
  app,
  page,
}) => {
  await start(page, app.url);
  const record = await openProjectShell(page, 'training', SAVED);
  const onDisk = readFileSync(record, 'utf8');
  const file = `${PROJECT.name} (cambios sin guardar).json`;
  const changed = {
    ...SAVED,
    name: 'Conteo de linfocitos T',
    labels: [{ id: 'lbl_1', name: 'Linfocito T', color: '#22d3ee', description: '' }],
    context: { notes: 'Nota de la pestaña que se cerró', journal: [] },
  };
  writeFileSync(join(app.home, file), JSON.stringify(changed, null, 2));
  await page.getByRole('button', { name: 'Cambiar de proyecto' }).click();
  await page.getByRole('menuitem', { name: 'Todos los proyectos' }).click();

  await importFile(page, app.home, file);
  const asked = question(page, file);
  await expect(asked).toContainText(`«${PROJECT.name}»`);
  await expect(asked).toContainText(`«${file}»`);
  await asked.getByRole('button', { name: 'Cancelar' }).click();
  await expect(asked).toHaveCount(0);
  expect(readFileSync(record, 'utf8')).toBe(onDisk);
  await expect(page.locator('tr[data-project]')).toHaveCount(1);

  await importFile(page, app.home, file);
  await question(page, file).getByRole('button', { name: 'Aplicar los cambios' }).click();
  await expect(page.getByRole('status').filter({ hasText: `Se aplicaron a «${PROJECT.name}» los cambios del archivo «${file}».` })).toBeVisible();
  await expect
    .poll(() => readProjectFile(record))
    .toMatchObject({ name: changed.name, labels: [{ name: 'Linfocito T' }], context: { notes: changed.context.notes } });
  await expect(page.getByText('una pestaña que se cerró')).toHaveCount(0);
});

test('a changes file made on an earlier version is not applied: it can come in as a new project, the saved one untouched', async ({ app, page }) => {
  await start(page, app.url);
  const record = await openProjectShell(page, 'training', SAVED);
  const onDisk = readFileSync(record, 'utf8');
  const file = 'anterior (cambios sin guardar).json';
  writeFileSync(join(app.home, file), JSON.stringify({ ...SAVED, updatedAt: SAVED.updatedAt - 60_000, name: 'Versión anterior' }));
  await page.getByRole('button', { name: 'Cambiar de proyecto' }).click();
  await page.getByRole('menuitem', { name: 'Todos los proyectos' }).click();

  await importFile(page, app.home, file);
  const asked = question(page, file);
  await expect(asked).toContainText('otra versión');
  await expect(asked.getByRole('button', { name: 'Aplicar los cambios' })).toHaveCount(0);
  await asked.getByRole('button', { name: 'Importar como proyecto nuevo' }).click();
  await expect(page.getByRole('status').filter({ hasText: `Se importó «Versión anterior» desde el archivo «${file}».` })).toBeVisible();
  await expect(page.locator('tr[data-project]')).toHaveCount(2);
  expect(readFileSync(record, 'utf8')).toBe(onDisk);
  await expect(page.getByText('Siguen en este navegador')).toHaveCount(0);
});

test('changes files the page cannot take as they are: 60 MB of one text, nested 20 000 deep; each answered in Spanish', async ({ app, page }) => {
  await start(page, app.url);
  const record = await openProjectShell(page, 'training', SAVED);
  await page.getByRole('button', { name: 'Cambiar de proyecto' }).click();
  await page.getByRole('menuitem', { name: 'Todos los proyectos' }).click();

  const deep = 'hondo (cambios sin guardar).json';
  writeFileSync(join(app.home, deep), `{"id":"p_00000000000000dd","name":"Hondo","notes":${'['.repeat(20_000)}${']'.repeat(20_000)}}`);
  await importFile(page, app.home, deep);
  await expect(
    page.getByRole('status').filter({ hasText: `No se pudo importar «${deep}»: el archivo anida sus datos más de 100 niveles` }),
  ).toBeVisible();
  await expect(page.locator('tr[data-project]')).toHaveCount(1);

  await applyLong(page, app, record, 60);
});

test('a changes file of 300 MB of one text, the size that ended the tab as it saved: applied and written whole', async ({ app, page }) => {
  await start(page, app.url);
  const record = await openProjectShell(page, 'training', SAVED);
  await page.getByRole('button', { name: 'Cambiar de proyecto' }).click();
  await page.getByRole('menuitem', { name: 'Todos los proyectos' }).click();
  await applyLong(page, app, record, 300);
});

const PIECE = 'Nota muy larga. '.repeat(65_536);

/** A file of the saved version whose notes are `mb` MiB of one text, applied; the record then holds it whole. */
async function applyLong(page: Page, app: { home: string; process: { pid?: number } }, record: string, mb: number): Promise<void> {
  // Written in pieces: the test never holds the text as one string.
  const long = `${PROJECT.name} ${mb} MB (cambios sin guardar).json`;
  const fd = openSync(join(app.home, long), 'w');
  writeSync(fd, `${JSON.stringify({ ...SAVED, context: { journal: [] } }).slice(0, -2)},"notes":"`);
  for (let i = 0; i < mb; i++) writeSync(fd, PIECE);
  writeSync(fd, '"}}');
  closeSync(fd);
  await importFile(page, app.home, long);
  // The page is busy sending the record while it saves; it says so once the save is through.
  await question(page, long).getByRole('button', { name: 'Aplicar los cambios' }).click({ noWaitAfter: true });
  // The megabytes go to Vireta and onto the disk: waited for as long as its reads and writes move.
  const io = () => Promise.resolve(readFileSync(`/proc/${app.process.pid}/io`, 'utf8').replace(/^(?!rchar|wchar).*$/gm, ''));
  await untilFinished(page.getByRole('status').filter({ hasText: `los cambios del archivo «${long}»` }), io);
  expect((readProjectFile(record).context as { notes?: string } | undefined)?.notes?.length).toBe(mb * PIECE.length);
}
