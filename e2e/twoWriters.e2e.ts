// Two writers of one project: two tabs of one serve mode, two serve modes on one projects
// folder, and work that ends in a project its tab has left. A save made on a version that
// is no longer on disk is refused, says so, and the tab keeps its changes until the user
// chooses; a file that a refused save would have dropped stays on disk.

import { existsSync, mkdirSync, readFileSync, renameSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import type { Page, Route } from '@playwright/test';
import { paperPdf } from './documentsFixtures';
import { expect, seedStorage, SIGNED_IN, startServe, stopServe, test } from './fixtures';
import { openFromProjectsScreen, openProjectShell, PROJECT, projectsDir, readProjectFile, TAB_NAMES, waitForStore } from './store';
import { seedTrainingProject, writeTrainingPictures } from './trainingFixtures';

const CONFLICT_TITLE = 'Otra pestaña o ventana guardó este proyecto';

const savedNotes = (file: string) => (readProjectFile(file).context as { notes?: string } | undefined)?.notes;

async function start(page: Page, url: string): Promise<void> {
  await seedStorage(page, { 'vireta.settings': {}, ...SIGNED_IN });
  await page.goto(url);
  await waitForStore(page);
}

/** Types a note and waits until it is on disk. */
async function saveNote(page: Page, file: string, note: string): Promise<void> {
  await page.getByLabel('Notas del equipo').fill(note);
  await expect.poll(() => savedNotes(file)).toBe(note);
  await expect(page.getByText(/^Guardado/)).toBeVisible();
}

/** Types a note whose save is refused: the tab says so and still holds it. */
async function noteRefused(page: Page, file: string, note: string, onDisk: string) {
  await page.getByLabel('Notas del equipo').fill(note);
  const dialog = page.getByRole('dialog', { name: CONFLICT_TITLE });
  await expect(dialog).toContainText('los cambios de esta pestaña no se guardaron');
  await expect(page.getByRole('button', { name: 'No guardado: hay otra versión' })).toBeVisible();
  await expect(page.getByText(/^Guardado/)).toHaveCount(0);
  await expect(page.getByLabel('Notas del equipo')).toHaveValue(note);
  expect(savedNotes(file)).toBe(onDisk);
  return dialog;
}

test('two tabs on one project: the later save is refused and kept, then replaces or gives way as the user chooses', async ({
  app,
  page,
  context,
}) => {
  await start(page, app.url);
  const file = await openProjectShell(page, 'context');
  const second = await context.newPage();
  await second.goto(app.url);
  await waitForStore(second);
  await openFromProjectsScreen(second, PROJECT, 'context');

  await saveNote(page, file, 'Nota de la pestaña 1');
  const dialog = await noteRefused(second, file, 'Nota de la pestaña 2', 'Nota de la pestaña 1');
  // Closed, it writes nothing more and can be asked again.
  await dialog.getByRole('button', { name: 'Cerrar' }).click();
  await second.getByLabel('Notas del equipo').fill('Nota de la pestaña 2, completa');
  await second.getByRole('button', { name: 'No guardado: hay otra versión' }).click();
  await dialog.getByRole('button', { name: 'Reemplazarla con esta' }).click();
  await second.getByRole('dialog', { name: '¿Reemplazar la versión guardada?' }).getByRole('button', { name: 'Reemplazar' }).click();
  await expect.poll(() => savedNotes(file)).toBe('Nota de la pestaña 2, completa');
  await expect(second.getByText(/^Guardado/)).toBeVisible();

  // Now the first tab holds the older version: its save is refused, and it takes the saved one.
  const first = await noteRefused(page, file, 'Nota de la pestaña 1, otra vez', 'Nota de la pestaña 2, completa');
  await first.getByRole('button', { name: 'Abrir la versión guardada' }).click();
  await page.getByRole('dialog', { name: '¿Abrir la versión guardada?' }).getByRole('button', { name: 'Abrir la versión guardada' }).click();
  await expect(page.getByLabel('Notas del equipo')).toHaveValue('Nota de la pestaña 2, completa');
  await saveNote(page, file, 'Nota de la pestaña 1, sobre la guardada');
});

test('two Vireta processes on one projects folder: a save made on an older version is refused', async ({ app, page, context }) => {
  await start(page, app.url);
  const file = await openProjectShell(page, 'context');
  const home = app.home;
  // The same home, so the same projects folder; another port, so another page origin.
  const other = await startServe({
    HOME: home,
    XDG_DATA_HOME: join(home, '.local/share'),
    XDG_CONFIG_HOME: join(home, '.config'),
    XDG_CACHE_HOME: join(home, '.cache'),
    XDG_STATE_HOME: join(home, '.local/state'),
  });
  try {
    const second = await context.newPage();
    await start(second, other.url);
    await openFromProjectsScreen(second, PROJECT, 'context');
    await saveNote(page, file, 'Nota del primer proceso');
    await noteRefused(second, file, 'Nota del segundo proceso', 'Nota del primer proceso');
  } finally {
    // Stopped while its page is open: the page answers the close request at once.
    await stopServe(other);
  }
});

/** Opens the saved version after a refused save, through the conflict dialog and its confirmation. */
async function openSavedVersion(page: Page): Promise<void> {
  await page.getByRole('dialog', { name: CONFLICT_TITLE }).getByRole('button', { name: 'Abrir la versión guardada' }).click();
  await page.getByRole('dialog', { name: '¿Abrir la versión guardada?' }).getByRole('button', { name: 'Abrir la versión guardada' }).click();
  await expect(page.getByRole('dialog')).toHaveCount(0);
}

test('pictures imported into a project the tab left are kept: the tab still on it is refused instead of writing over them', async ({
  app,
  page,
  context,
}) => {
  await start(page, app.url);
  const other = { ...PROJECT, id: 'p_00000000000000bb', name: 'Conteo de neutrófilos' };
  const otherFile = join(await projectsDir(page), other.id, 'project.json');
  mkdirSync(dirname(otherFile), { recursive: true });
  writeFileSync(otherFile, JSON.stringify(other));
  const { png } = await writeTrainingPictures(page, app.home);
  const file = await openProjectShell(page, 'context');
  await saveNote(page, file, 'Nota antes de importar');

  const second = await context.newPage();
  await second.goto(app.url);
  await waitForStore(second);
  await openFromProjectsScreen(second, PROJECT, 'training');
  // The import is held at the native side until the tab has left the project.
  const held: Route[] = [];
  await second.route('**/__ipc/import_image*', (route) => void held.push(route));
  await second
    .locator('.tr-empty')
    .getByRole('button', { name: /Agregar imágenes/ })
    .click();
  const picker = second.getByRole('dialog');
  await picker.getByRole('option', { name: png }).click();
  await picker.getByRole('button', { name: 'Abrir' }).click();
  await expect.poll(() => held.length).toBe(1);
  await second.getByRole('button', { name: 'Cambiar de proyecto' }).click();
  await second.getByRole('menuitem', { name: other.name }).click();
  await expect(second.getByRole('button', { name: 'Cambiar de proyecto' })).toContainText(other.name);
  await held[0].continue();
  await expect(second.getByRole('status').filter({ hasText: `Se agregó 1 imagen a «${PROJECT.name}»` })).toBeVisible();
  const pictures = () => (readProjectFile(file).trainingImages as { name: string }[]).map((i) => i.name);
  expect(pictures()).toEqual([png]);

  await noteRefused(page, file, 'Nota después de importar', 'Nota antes de importar');
  expect(pictures()).toEqual([png]);
  await openSavedVersion(page);
  await page.getByRole('navigation', { name: 'Navegación principal' }).getByRole('button', { name: TAB_NAMES.training }).click();
  await expect(page.locator('.tr-image-row')).toContainText(png);
});

test('a picture or a document removed in a tab whose save is refused keeps its file for the version on disk', async ({ app, page, context }) => {
  await start(page, app.url);
  const root = await projectsDir(page);
  const id = 'p_00000000000000cc';
  const docId = 'doc_0000000000000001';
  await seedTrainingProject(page, root, id, [], {
    documents: [{ id: docId, name: 'articulo.pdf', sizeBytes: 1, addedAt: 1, status: 'pending' }],
  });
  mkdirSync(join(root, id, 'docs'), { recursive: true });
  writeFileSync(join(root, id, 'docs', `${docId}.pdf`), await paperPdf());
  const project = { id, name: 'Gestos del lienzo' };
  const file = join(root, id, 'project.json');
  const picture = join(root, id, 'images', 'img_0000000000000001.png');
  const pdf = join(root, id, 'docs', `${docId}.pdf`);
  await openFromProjectsScreen(page, project, 'context');
  const second = await context.newPage();
  await second.goto(app.url);
  await waitForStore(second);
  await openFromProjectsScreen(second, project, 'training');

  await saveNote(page, file, 'Primera nota');
  await second.locator('.tr-image-row').first().hover();
  await second.getByRole('button', { name: 'Quitar imagen campo_1.png', exact: true }).click();
  await second.getByRole('dialog', { name: 'Quitar imagen' }).getByRole('button', { name: 'Quitar' }).click();
  await expect(second.getByRole('dialog', { name: CONFLICT_TITLE })).toBeVisible();
  expect(existsSync(picture)).toBe(true);
  await openSavedVersion(second);
  await expect(second.locator('.tr-image-row')).toHaveCount(2);
  await expect(second.locator('img.ic-picture')).toHaveJSProperty('naturalWidth', 800);

  await saveNote(page, file, 'Segunda nota');
  await second.getByRole('navigation', { name: 'Navegación principal' }).getByRole('button', { name: TAB_NAMES.documents }).click();
  await second.getByRole('button', { name: 'Quitar articulo.pdf', exact: true }).click();
  await second.getByRole('dialog', { name: 'Quitar documento' }).getByRole('button', { name: 'Quitar' }).click();
  await expect(second.getByRole('dialog', { name: CONFLICT_TITLE })).toBeVisible();
  expect(existsSync(pdf)).toBe(true);
  await openSavedVersion(second);
  await expect(second.getByRole('button', { name: 'Quitar articulo.pdf', exact: true })).toBeVisible();
  expect(readProjectFile(file).documents).toHaveLength(1);
});

test('a picture removed in one tab, then "Reemplazarla con esta" in the other: the record names no file that is gone, and the tab says which', async ({
  app,
  page,
  context,
}) => {
  await start(page, app.url);
  const root = await projectsDir(page);
  const id = 'p_00000000000000dd';
  await seedTrainingProject(page, root, id, []);
  const { png } = await writeTrainingPictures(page, app.home);
  const project = { id, name: 'Gestos del lienzo' };
  const file = join(root, id, 'project.json');
  const removed = join(root, id, 'images', 'img_0000000000000001.png');
  const pictures = () => (readProjectFile(file).trainingImages as { name: string }[]).map((i) => i.name);
  await openFromProjectsScreen(page, project, 'training');
  const second = await context.newPage();
  await second.goto(app.url);
  await waitForStore(second);
  await openFromProjectsScreen(second, project, 'context');

  // Tab A removes a training picture: its save lands and the file goes.
  await page.locator('.tr-image-row').first().hover();
  await page.getByRole('button', { name: 'Quitar imagen campo_1.png', exact: true }).click();
  await page.getByRole('dialog', { name: 'Quitar imagen' }).getByRole('button', { name: 'Quitar' }).click();
  await expect.poll(() => existsSync(removed)).toBe(false);
  expect(pictures()).toEqual(['campo_2.png']);

  // Tab B, with an unsaved note, is refused; meanwhile it adds a picture of its own, whose file is there.
  const dialog = await noteRefused(second, file, 'Nota de la pestaña 2', '');
  await dialog.getByRole('button', { name: 'Cerrar' }).click();
  await second.getByRole('navigation', { name: 'Navegación principal' }).getByRole('button', { name: TAB_NAMES.training }).click();
  await second
    .getByRole('button', { name: /Agregar imágenes/ })
    .first()
    .click();
  const picker = second.getByRole('dialog');
  await picker.getByRole('option', { name: png }).click();
  await picker.getByRole('button', { name: 'Abrir' }).click();
  await expect(second.locator('.tr-image-row')).toHaveCount(3);

  await second.getByRole('button', { name: 'No guardado: hay otra versión' }).click();
  await dialog.getByRole('button', { name: 'Reemplazarla con esta' }).click();
  await second.getByRole('dialog', { name: '¿Reemplazar la versión guardada?' }).getByRole('button', { name: 'Reemplazar' }).click();
  await expect.poll(() => savedNotes(file)).toBe('Nota de la pestaña 2');
  expect(pictures()).toEqual(['campo_2.png', png]);
  await expect(second.getByText(/^Guardado/)).toBeVisible();
  // The tab says which picture is gone, and shows no picture that cannot be drawn.
  await expect(second.getByText('faltan los archivos de «campo_1.png»', { exact: false })).toBeVisible();
  await expect(second.locator('.tr-image-row')).toHaveCount(2);
  await expect(second.locator('.tr-image-row').filter({ hasText: 'campo_1.png' })).toHaveCount(0);
  expect(existsSync(removed)).toBe(false);
});

const GONE_TITLE = 'Este proyecto ya no está en la carpeta de proyectos';

/** Types a note whose project is gone: the tab says so, offers the file, and makes nothing on disk. */
async function noteGone(page: Page, note: string) {
  await page.getByLabel('Notas del equipo').fill(note);
  const dialog = page.getByRole('dialog', { name: GONE_TITLE });
  await expect(dialog).toContainText('No se guardó nada ni se creó nada en su lugar');
  await expect(dialog.getByRole('button', { name: 'Guardar en un archivo…' })).toBeVisible();
  await expect(dialog.getByRole('button', { name: 'Reemplazarla con esta' })).toHaveCount(0);
  await expect(dialog.getByRole('button', { name: 'Abrir la versión guardada' })).toHaveCount(0);
  await expect(page.getByRole('button', { name: 'No guardado: el proyecto ya no está' })).toBeVisible();
  await expect(page.getByText(/^Guardado/)).toHaveCount(0);
  await expect(page.getByLabel('Notas del equipo')).toHaveValue(note);
  return dialog;
}

/** Opens the project in two tabs, deletes it from the first one's list, and types in the second one. */
async function deletedInAnotherTab(app: { url: string }, page: Page, second: Page) {
  await start(page, app.url);
  const file = await openProjectShell(page, 'context');
  await second.goto(app.url);
  await waitForStore(second);
  await openFromProjectsScreen(second, PROJECT, 'context');
  // The first tab deletes it from the projects list.
  await page.getByRole('button', { name: 'Cambiar de proyecto' }).click();
  await page.getByRole('menuitem', { name: 'Todos los proyectos' }).click();
  await page.getByRole('button', { name: `Acciones de ${PROJECT.name}` }).click();
  await page.getByRole('menuitem', { name: 'Eliminar' }).click();
  await page.getByRole('dialog').getByRole('button', { name: 'Eliminar' }).click();
  await expect.poll(() => existsSync(dirname(file))).toBe(false);

  const dialog = await noteGone(second, 'Nota escrita después');
  expect(existsSync(dirname(file))).toBe(false);
  return { file, dialog };
}

test('a project deleted in another tab: the save says it is gone and brings back no folder', async ({ app, page, context }) => {
  const second = await context.newPage();
  const { file, dialog } = await deletedInAnotherTab(app, page, second);
  // Asked again, the answer is the same, and still nothing is made.
  await dialog.getByRole('button', { name: 'Reintentar' }).click();
  await expect(second.getByRole('dialog', { name: GONE_TITLE })).toBeVisible();
  expect(existsSync(dirname(file))).toBe(false);

  // Once its changes are in a file, the tab lets the gone project go and makes another.
  await dialog.getByRole('button', { name: 'Guardar en un archivo…' }).click();
  const save = second.getByRole('dialog').filter({ has: second.getByRole('heading', { name: 'Guardar como' }) });
  await save.getByRole('button', { name: 'Guardar' }).click();
  const kept = join(app.home, `${PROJECT.name} (cambios sin guardar).json`);
  await expect
    .poll(() => (existsSync(kept) ? (JSON.parse(readFileSync(kept, 'utf8')) as { context?: { notes?: string } }).context?.notes : null))
    .toBe('Nota escrita después');
  // Done with what it asked, the dialog goes by itself.
  await expect(dialog).toHaveCount(0);
  await second.getByRole('button', { name: 'Cambiar de proyecto' }).click();
  await second.getByRole('menuitem', { name: 'Nuevo proyecto…' }).click();
  await second.getByLabel('Nombre').fill('Después del archivo');
  await second.getByRole('button', { name: 'Crear proyecto' }).click();
  await expect(second.getByRole('button', { name: 'Cambiar de proyecto' })).toContainText('Después del archivo');
  await expect(second.getByText('guardalos en un archivo antes de abrir o crear otro proyecto', { exact: false })).toHaveCount(0);
  await expect(second.getByText(/^Guardado/)).toBeVisible();
  expect(existsSync(dirname(file))).toBe(false);
});

test('a project deleted in another tab: the changes given up in its dialog let the tab go to the projects list', async ({ app, page, context }) => {
  const second = await context.newPage();
  const { file, dialog } = await deletedInAnotherTab(app, page, second);
  await dialog.getByRole('button', { name: 'Descartar los cambios' }).click();
  await second.getByRole('dialog', { name: '¿Descartar los cambios?' }).getByRole('button', { name: 'Descartar los cambios' }).click();
  await expect(second.getByLabel('Notas del equipo')).toHaveCount(0);
  await expect(second.getByRole('button', { name: 'No guardado: el proyecto ya no está' })).toHaveCount(0);
  await expect(second.getByRole('heading', { name: 'Proyectos', exact: true })).toBeVisible();
  expect(existsSync(dirname(file))).toBe(false);
});

test('the projects folder moved away while a project is open: nothing is made at the old place', async ({ app, page }) => {
  await start(page, app.url);
  const file = await openProjectShell(page, 'context');
  const folder = dirname(dirname(file));
  renameSync(folder, `${folder} movida`);
  const dialog = await noteGone(page, 'Nota sin carpeta');
  expect(existsSync(folder)).toBe(false);
  expect(readProjectFile(join(`${folder} movida`, PROJECT.id, 'project.json')).name).toBe(PROJECT.name);
  // Put back, the retry saves the note over the version it was made on.
  renameSync(`${folder} movida`, folder);
  await dialog.getByRole('button', { name: 'Reintentar' }).click();
  await expect.poll(() => savedNotes(file)).toBe('Nota sin carpeta');
  await expect(page.getByText(/^Guardado/)).toBeVisible();
});

const GONE_TEXT = 'El proyecto ya no está en la carpeta de proyectos (se borró o se movió, o la carpeta ya no está donde estaba)';

test('the projects folder moved away: a picture or a PDF added is refused as gone, nothing appears at the old place, and the retry names no missing file', async ({
  app,
  page,
}) => {
  await start(page, app.url);
  const { png } = await writeTrainingPictures(page, app.home);
  writeFileSync(join(app.home, 'articulo.pdf'), await paperPdf());
  const file = await openProjectShell(page, 'context');
  const folder = dirname(dirname(file));
  renameSync(folder, `${folder} movida`);
  const dialog = await noteGone(page, 'Nota sin carpeta');
  await dialog.getByRole('button', { name: 'Cerrar' }).click();
  const nav = page.getByRole('navigation', { name: 'Navegación principal' });

  await nav.getByRole('button', { name: TAB_NAMES.training }).click();
  await page
    .locator('.tr-empty')
    .getByRole('button', { name: /Agregar imágenes/ })
    .click();
  const picker = page.getByRole('dialog');
  await picker.getByRole('option', { name: png }).click();
  await picker.getByRole('button', { name: 'Abrir' }).click();
  await expect(page.getByText(GONE_TEXT, { exact: true })).toBeVisible();
  await expect(page.locator('.tr-image-row')).toHaveCount(0);

  await nav.getByRole('button', { name: TAB_NAMES.documents }).click();
  await page.getByRole('button', { name: 'Agregar PDF' }).click();
  await page.getByRole('dialog').getByRole('option', { name: 'articulo.pdf' }).click();
  await page.getByRole('dialog').getByRole('button', { name: 'Abrir' }).click();
  await expect(page.getByText(`No se pudieron agregar: ${GONE_TEXT}`)).toBeVisible();
  await expect(page.getByText(/^Se agreg/)).toHaveCount(0);
  expect(existsSync(folder)).toBe(false);

  renameSync(`${folder} movida`, folder);
  await page.getByRole('button', { name: 'No guardado: el proyecto ya no está' }).click();
  await page.getByRole('dialog', { name: GONE_TITLE }).getByRole('button', { name: 'Reintentar' }).click();
  await expect.poll(() => savedNotes(file)).toBe('Nota sin carpeta');
  await expect(page.getByText(/^Guardado/)).toBeVisible();
  const record = readProjectFile(file) as { trainingImages: unknown[]; documents?: unknown[] };
  expect(record.trainingImages).toEqual([]);
  expect(record.documents ?? []).toEqual([]);
});

test('a tab with nothing unsaved shown again after another saved the project takes the newer version, not the conflict', async ({
  app,
  page,
  context,
}) => {
  await start(page, app.url);
  const file = await openProjectShell(page, 'context');
  const second = await context.newPage();
  await second.goto(app.url);
  await waitForStore(second);
  await openFromProjectsScreen(second, PROJECT, 'context');
  await expect(page.getByText(/^Guardado/)).toBeVisible();
  await saveNote(second, file, 'Nota de la otra pestaña');
  // The first tab comes back to the front.
  await page.bringToFront();
  await page.evaluate(() => window.dispatchEvent(new Event('focus')));
  await expect(page.getByLabel('Notas del equipo')).toHaveValue('Nota de la otra pestaña');
  await expect(page.getByText('Se abrió la versión más nueva de este proyecto, guardada desde otra pestaña o ventana.')).toBeVisible();
  await expect(page.getByRole('dialog', { name: CONFLICT_TITLE })).toHaveCount(0);
  await expect(page.getByRole('button', { name: 'Reemplazarla con esta' })).toHaveCount(0);
  await expect(page.getByText(/^Guardado/)).toBeVisible();
  // Its next change is saved over the newer version, not refused.
  await saveNote(page, file, 'Nota de la primera, sobre la nueva');
  await expect(page.getByRole('dialog', { name: CONFLICT_TITLE })).toHaveCount(0);
});
