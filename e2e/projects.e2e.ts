// The projects screen against the real storage commands of serve mode: every step goes
// through the interface, and the result is checked in the projects folder on disk.

import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from '@playwright/test';
import { expect, seedStorage, SIGNED_IN, test } from './fixtures';
import { getState, openProjectShell, PROJECT, waitForStore } from './store';

interface Summary {
  id: string;
  name: string;
}

async function projectsDir(page: Page, home: string): Promise<string> {
  const settings = await getState<{ projectsDir: string }>(page, 'settings');
  // The folder comes from the native default for this HOME, never from the real one.
  expect(settings.projectsDir.startsWith(home)).toBe(true);
  return settings.projectsDir;
}

function readRecord(dir: string, id: string): Record<string, unknown> {
  const text = readFileSync(join(dir, id, 'project.json'), 'utf8');
  return JSON.parse(text) as Record<string, unknown>;
}

async function idOf(page: Page, name: string): Promise<string> {
  const summaries = await getState<Summary[]>(page, 'summaries');
  const found = summaries.find((s) => s.name === name);
  if (!found) throw new Error(`no project named ${name} in ${JSON.stringify(summaries)}`);
  return found.id;
}

async function rowAction(page: Page, name: string, item: string): Promise<void> {
  await page.getByRole('button', { name: `Acciones de ${name}`, exact: true }).click();
  await page.getByRole('menuitem', { name: item }).click();
}

async function start(page: Page, url: string): Promise<void> {
  await seedStorage(page, SIGNED_IN);
  await page.goto(url);
  await waitForStore(page);
}

test.describe('projects screen', () => {
  test('create, edit, reload, export, import, duplicate and delete through the screen', async ({ app, page }) => {
    await start(page, app.url);
    await expect(page.getByText('Todavía no tenés proyectos')).toBeVisible();

    await page.getByRole('button', { name: 'Crear el primer proyecto' }).click();
    await page.getByLabel('Nombre').fill('Cultivo HeLa');
    await page.getByLabel('Descripción').fill('Viabilidad a 24 h');
    await page.getByRole('button', { name: 'Crear proyecto' }).click();
    // The new project opens; the switcher leads back to the list.
    const switcher = page.getByRole('button', { name: 'Cambiar de proyecto' });
    await expect(switcher).toContainText('Cultivo HeLa');

    // A new project begun from the switcher, left for the settings by "Configurar": back in the
    // project its dialog comes again with what was typed, and never after that.
    await switcher.click();
    await page.getByRole('menuitem', { name: 'Nuevo proyecto…' }).click();
    await page.getByLabel('Nombre').fill('Borrador');
    await page.getByRole('dialog').getByRole('button', { name: 'Configurar' }).click();
    await expect(page.getByRole('heading', { name: 'Configuración' })).toBeVisible();
    await page.keyboard.press('Control+1');
    const draft = page.getByRole('dialog', { name: 'Nuevo proyecto' });
    await expect(draft.getByLabel('Nombre')).toHaveValue('Borrador');
    await draft.getByRole('button', { name: 'Cancelar' }).click();

    await switcher.click();
    await page.getByRole('menuitem', { name: 'Todos los proyectos' }).click();
    await expect(page.getByRole('heading', { name: 'Proyectos' })).toBeVisible();
    await expect(page.getByRole('dialog')).toHaveCount(0);

    await rowAction(page, 'Cultivo HeLa', 'Renombrar y editar');
    await expect(page.getByRole('heading', { name: 'Editar proyecto' })).toBeVisible();
    await page.getByLabel('Nombre').fill('Cultivo HeLa 48 h');
    await page.getByLabel('Descripción').fill('Viabilidad a 48 h');
    await page.getByRole('button', { name: 'Guardar' }).click();
    await expect(page.getByRole('dialog')).toHaveCount(0);

    await page.reload();
    await waitForStore(page);
    await expect(page.getByText('Viabilidad a 48 h')).toBeVisible();
    const dir = await projectsDir(page, app.home);
    const id = await idOf(page, 'Cultivo HeLa 48 h');
    expect(readRecord(dir, id)).toMatchObject({ id, name: 'Cultivo HeLa 48 h', description: 'Viabilidad a 48 h' });

    await rowAction(page, 'Cultivo HeLa 48 h', 'Exportar a archivo');
    const save = page.getByRole('dialog');
    await expect(save.getByRole('heading', { name: 'Guardar como' })).toBeVisible();
    await expect(save.getByLabel('Nombre')).toHaveValue('Cultivo HeLa 48 h.vireta');
    await expect(save.getByLabel('Ruta')).toHaveValue(app.home);
    await save.getByRole('button', { name: 'Guardar' }).click();
    await expect(page.getByRole('status').filter({ hasText: 'Proyecto exportado' })).toBeVisible();
    const archive = join(app.home, 'Cultivo HeLa 48 h.vireta');
    expect(readFileSync(archive).subarray(0, 2).toString('latin1')).toBe('PK');

    await page.getByRole('button', { name: 'Importar' }).click();
    const open = page.getByRole('dialog');
    await expect(open.getByRole('heading', { name: 'Importar proyecto' })).toBeVisible();
    await open.getByRole('option', { name: 'Cultivo HeLa 48 h.vireta' }).click();
    await open.getByRole('button', { name: 'Abrir' }).click();
    await expect(page.getByRole('status').filter({ hasText: 'Se importó «Cultivo HeLa 48 h (importado)»' })).toBeVisible();
    const imported = await idOf(page, 'Cultivo HeLa 48 h (importado)');
    expect(imported).not.toBe(id);
    expect(readRecord(dir, imported)).toMatchObject({ id: imported, name: 'Cultivo HeLa 48 h (importado)', description: 'Viabilidad a 48 h' });

    await rowAction(page, 'Cultivo HeLa 48 h', 'Duplicar');
    await expect(page.getByRole('status').filter({ hasText: 'Se creó «Cultivo HeLa 48 h (copia)»' })).toBeVisible();
    const copy = await idOf(page, 'Cultivo HeLa 48 h (copia)');
    expect(readRecord(dir, copy)).toMatchObject({ name: 'Cultivo HeLa 48 h (copia)', analyses: [] });
    await expect(page.locator('tbody tr')).toHaveCount(3);

    await rowAction(page, 'Cultivo HeLa 48 h (copia)', 'Eliminar');
    const confirm = page.getByRole('dialog');
    await expect(confirm).toContainText('Se borran del disco «Cultivo HeLa 48 h (copia)», sus imágenes, ejemplos y 0 análisis.');
    await confirm.getByRole('button', { name: 'Eliminar' }).click();
    await expect(page.getByText('Cultivo HeLa 48 h (copia)')).toHaveCount(0);
    expect(existsSync(join(dir, copy))).toBe(false);
    expect(existsSync(join(dir, id, 'project.json'))).toBe(true);
  });

  test('a project whose analyses ran is deleted only after its name is typed; the search narrows the list', async ({ app, page }) => {
    await start(page, app.url);
    const dir = await projectsDir(page, app.home);
    const base = {
      description: '',
      provider: 'gemini',
      model: 'gemini-3.8-flash',
      createdAt: 1,
      labels: [],
      trainingImages: [],
      prompt: { about: '', rules: '', versions: [] },
    };
    const records = [
      { ...base, id: 'p_00000000000000a1', name: 'Linfocitos', updatedAt: 2, analyses: [{ id: 'a_1', name: 'Lote 1', status: 'done', images: [] }] },
      { ...base, id: 'p_00000000000000a2', name: 'Neuronas', description: 'Corteza de ratón', updatedAt: 1, analyses: [] },
    ];
    for (const record of records) {
      mkdirSync(join(dir, record.id), { recursive: true });
      writeFileSync(join(dir, record.id, 'project.json'), JSON.stringify(record));
    }
    await page.reload();
    await waitForStore(page);
    await expect(page.locator('tbody tr')).toHaveCount(2);

    await page.keyboard.press('/');
    await expect(page.locator('#project-search')).toBeFocused();
    await page.keyboard.type('ratón');
    await expect(page.locator('tbody tr')).toHaveCount(1);
    await expect(page.locator('tbody tr')).toContainText('Neuronas');
    await page.locator('#project-search').fill('');

    await rowAction(page, 'Linfocitos', 'Eliminar');
    const confirm = page.getByRole('dialog');
    const button = confirm.getByRole('button', { name: 'Eliminar' });
    await expect(button).toBeDisabled();
    await confirm.getByRole('textbox').fill('Linfocitos');
    await button.click();
    await expect(page.locator('tbody tr')).toHaveCount(1);
    expect(existsSync(join(dir, 'p_00000000000000a1'))).toBe(false);
  });
});

test('a project.json edited by hand, with statuses outside their lists, opens and every tab shows', async ({ app, page }) => {
  await start(page, app.url);
  await openProjectShell(page, 'analysis', {
    ...PROJECT,
    id: 'p_00000000000000d4',
    name: 'Editado a mano',
    analyses: [
      {
        id: 'a_0000000000000001',
        name: 'Lote',
        createdAt: 0,
        startedAt: 1,
        status: 'archived',
        images: [{ id: 'img_0000000000000001', name: 'a.png', width: 10, height: 10, status: 'reading', detections: [] }],
      },
    ],
    documents: [{ id: 'doc_0000000000000001', name: 'paper.pdf', sizeBytes: 10, addedAt: 0, status: 'reading' }],
  });
  await expect(page.locator('[data-status="paused"]')).toHaveText('Pausado');
  await expect(page.locator('[data-image-id]')).toHaveAttribute('title', 'a.png\nEstado desconocido en el archivo: «reading»');
  const nav = page.getByRole('navigation', { name: 'Navegación principal' });
  await nav.getByRole('button', { name: /Documentos/ }).click();
  await expect(page.getByRole('heading', { name: 'Documentos' })).toBeVisible();
  await expect(page.getByText('Pendiente').first()).toBeVisible();
  await expect(page.getByText('No se pudo mostrar esta pantalla')).toHaveCount(0);
});
