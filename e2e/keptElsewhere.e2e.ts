// Unsaved changes kept in the browser are offered where the user will look: the same project
// opened from the folder it was moved to, the projects screen for a project that is gone,
// and "Importar" for the file that "Guardar en un archivo…" wrote.

import { existsSync, readFileSync, renameSync, rmSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import type { Page } from '@playwright/test';
import { expect, seedStorage, SIGNED_IN, startServe, stopServe, test, type ServedApp } from './fixtures';
import { openSettingsFromMenu } from './screens';
import {
  openFromProjectsList,
  openFromProjectsScreen,
  openProjectShell,
  PROJECT,
  projectsDir,
  readProjectFile,
  TAB_NAMES,
  waitForStore,
} from './store';

const GONE_TITLE = 'Este proyecto ya no está en la carpeta de proyectos';
const KEPT_LIST = 'Cambios sin guardar de proyectos que no están en esta carpeta';

const savedNotes = (file: string) => (readProjectFile(file).context as { notes?: string } | undefined)?.notes;

async function start(page: Page, url: string): Promise<void> {
  await seedStorage(page, { 'vireta.settings': {}, ...SIGNED_IN });
  await page.goto(url);
  await waitForStore(page);
}

/** Types a note whose project is gone and waits for the dialog that says so. */
async function noteGone(page: Page, note: string): Promise<void> {
  await page.getByLabel('Notas del equipo').fill(note);
  await expect(page.getByRole('dialog', { name: GONE_TITLE })).toBeVisible();
}

/** Chooses a path in the in-page dialog: typed into its route, then its accept button. */
async function choosePath(page: Page, folder: string, name?: string): Promise<void> {
  const dialog = page.getByRole('dialog').last();
  // The folder it opens on is shown first: typed over before, the route would get both.
  await expect(dialog.getByLabel('Ruta')).not.toHaveValue('');
  await dialog.getByLabel('Ruta').fill(folder);
  await dialog.getByRole('button', { name: 'Ir', exact: true }).click();
  await expect(dialog.getByLabel('Ruta')).toHaveValue(folder);
  if (name === undefined) return dialog.getByRole('button', { name: 'Elegir esta carpeta' }).click();
  await dialog.getByRole('option', { name }).click();
  await dialog.getByRole('button', { name: 'Abrir' }).click();
}

test('a tab closed on a project deleted in another tab: its note is offered on the projects screen, as a file', async ({ app, page, context }) => {
  await start(page, app.url);
  const file = await openProjectShell(page, 'context');
  const second = await context.newPage();
  await second.goto(app.url);
  await waitForStore(second);
  await openFromProjectsScreen(second, PROJECT, 'context');
  await page.getByRole('button', { name: 'Cambiar de proyecto' }).click();
  await page.getByRole('menuitem', { name: 'Todos los proyectos' }).click();
  await page.getByRole('button', { name: `Acciones de ${PROJECT.name}` }).click();
  await page.getByRole('menuitem', { name: 'Eliminar' }).click();
  await page.getByRole('dialog').getByRole('button', { name: 'Eliminar' }).click();
  await expect.poll(() => existsSync(dirname(file))).toBe(false);

  await noteGone(second, 'Nota de un proyecto borrado');
  await second.close({ runBeforeUnload: true });

  // The tab that deleted it lists the note the other one could not save.
  await page.reload();
  await waitForStore(page);
  const kept = page.getByRole('region', { name: KEPT_LIST });
  await expect(kept).toContainText(`«${PROJECT.name}»`);
  await kept.getByRole('button', { name: `Guardar en un archivo los cambios de ${PROJECT.name}` }).click();
  const save = page.getByRole('dialog').filter({ has: page.getByRole('heading', { name: 'Guardar como' }) });
  const name = `${PROJECT.name} (cambios sin guardar).json`;
  await expect(save.getByLabel('Nombre')).toHaveValue(name);
  await save.getByRole('button', { name: 'Guardar' }).click();
  await expect.poll(() => existsSync(join(app.home, name))).toBe(true);
  expect((JSON.parse(readFileSync(join(app.home, name), 'utf8')) as { context: { notes: string } }).context.notes).toBe(
    'Nota de un proyecto borrado',
  );
  await expect(kept).toHaveCount(0);
  expect(existsSync(dirname(file))).toBe(false);
});

test('the projects folder moved to another place while a note is unsaved: Configuración takes the new place, where the note comes back', async ({
  app,
  page,
}) => {
  await start(page, app.url);
  const file = await openProjectShell(page, 'context');
  const folder = dirname(dirname(file));
  const moved = join(app.home, 'Proyectos en el otro disco');
  renameSync(folder, moved);
  await noteGone(page, 'Nota antes de elegir la carpeta nueva');
  await page.getByRole('dialog', { name: GONE_TITLE }).getByRole('button', { name: 'Cerrar' }).click();

  await openSettingsFromMenu(page);
  await page.getByRole('button', { name: 'Cambiar…' }).click();
  await choosePath(page, moved);
  await expect.poll(() => projectsDir(page)).toBe(moved);
  await expect(page.getByRole('status').filter({ hasText: 'sus cambios sin guardar quedaron en este navegador' })).toBeVisible();
  expect(existsSync(folder)).toBe(false);

  await page.getByRole('button', { name: 'Cambiar de proyecto' }).click();
  await page.getByRole('menuitem', { name: 'Todos los proyectos' }).click();
  await openFromProjectsList(page, PROJECT, 'context');
  await expect(page.getByLabel('Notas del equipo')).toHaveValue('Nota antes de elegir la carpeta nueva');
  await expect(page.getByRole('status').filter({ hasText: 'cuando se abrió desde otra carpeta de proyectos' })).toContainText(folder);
  await expect.poll(() => savedNotes(join(moved, PROJECT.id, 'project.json'))).toBe('Nota antes de elegir la carpeta nueva');
  expect(existsSync(folder)).toBe(false);
});

/** Ends the run and starts another on another port with the same home: its pages share nothing with the old tab. */
async function restartElsewhere(app: ServedApp): Promise<ServedApp> {
  app.process.kill('SIGKILL');
  await app.exited;
  const home = app.home;
  return startServe(
    {
      HOME: home,
      XDG_DATA_HOME: join(home, '.local/share'),
      XDG_CONFIG_HOME: join(home, '.config'),
      XDG_CACHE_HOME: join(home, '.cache'),
      XDG_STATE_HOME: join(home, '.local/state'),
    },
    0,
  );
}

test('the file "Guardar en un archivo…" wrote comes back through "Importar": as the project\'s changes, or as a project of its own', async ({
  app,
  page,
  context,
}) => {
  const other = { ...PROJECT, id: 'p_00000000000000bb', name: 'Conteo de neutrófilos' };
  await start(page, app.url);
  const root = await projectsDir(page);
  writeFileSync(join(app.home, 'roto.json'), '{"id": "p_1", "name": ');
  const withPicture = {
    ...PROJECT,
    trainingImages: [{ id: 'img_0000000000000001', name: 'campo_1.png', width: 8, height: 8, marks: [] }],
  };
  const file = await openProjectShell(page, 'context', withPicture);
  await openProjectShell(page, 'training', other);
  await openFromProjectsScreen(page, PROJECT, 'context');

  const again = await restartElsewhere(app);
  try {
    await page.getByLabel('Notas del equipo').fill('Nota que solo quedó en un archivo');
    const download = page.waitForEvent('download');
    await page.getByRole('alert').getByRole('button', { name: 'Guardar en un archivo…' }).click();
    const saved = await download;
    const kept = join(app.home, saved.suggestedFilename());
    await saved.saveAs(kept);

    const fresh = await context.newPage();
    await start(fresh, again.url);
    const importing = async (name: string) => {
      await fresh.getByRole('button', { name: 'Importar' }).click();
      await choosePath(fresh, app.home, name);
    };

    // A bad file is refused in words, and nothing is written.
    await importing('roto.json');
    await expect(
      fresh.getByRole('status').filter({ hasText: 'No se pudo importar «roto.json»: el archivo no es un proyecto de Vireta' }),
    ).toBeVisible();

    // The project is in the folder: asked first, it opens with the note.
    await importing(saved.suggestedFilename());
    await fresh
      .getByRole('dialog', { name: `Cambios sin guardar en «${saved.suggestedFilename()}»` })
      .getByRole('button', { name: 'Aplicar los cambios' })
      .click();
    await expect(fresh.getByRole('status').filter({ hasText: `los cambios del archivo «${saved.suggestedFilename()}»` })).toBeVisible();
    await fresh.getByRole('navigation', { name: 'Navegación principal' }).getByRole('button', { name: TAB_NAMES.context }).click();
    await expect(fresh.getByLabel('Notas del equipo')).toHaveValue('Nota que solo quedó en un archivo');
    await expect.poll(() => savedNotes(file)).toBe('Nota que solo quedó en un archivo');

    // Gone from the folder: the file becomes a project of its own, and says which files it lacks.
    rmSync(dirname(file), { recursive: true });
    await fresh.getByRole('button', { name: 'Cambiar de proyecto' }).click();
    await fresh.getByRole('menuitem', { name: other.name }).click();
    await fresh.getByRole('button', { name: 'Cambiar de proyecto' }).click();
    await fresh.getByRole('menuitem', { name: 'Todos los proyectos' }).click();
    await importing(saved.suggestedFilename());
    await expect(
      fresh.getByRole('status').filter({ hasText: `Se importó «${PROJECT.name}» desde el archivo «${saved.suggestedFilename()}».` }),
    ).toContainText('faltan los archivos de «campo_1.png»');
    const row = fresh.locator('tr[data-project]').filter({ hasText: PROJECT.name });
    await expect(row).toHaveCount(1);
    const id = await row.getAttribute('data-project');
    expect(id).not.toBe(PROJECT.id);
    const record = readProjectFile(join(root, id!, 'project.json')) as { context: { notes: string }; trainingImages: { name: string }[] };
    expect(record.context.notes).toBe('Nota que solo quedó en un archivo');
    expect(record.trainingImages.map((i) => i.name)).toEqual(['campo_1.png']);
  } finally {
    await stopServe(again);
  }
});
