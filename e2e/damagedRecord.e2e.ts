// A project.json damaged on disk, with no backup, while the project is open with a change:
// nothing is written over it, the changes go to a file or are given up, and once the good
// record is back the tab saves again, asked through "Reintentar" or by choosing the project.

import { existsSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import type { Page } from '@playwright/test';
import { expect, seedStorage, SIGNED_IN, test } from './fixtures';
import { openProjectShell, PROJECT, readProjectFile, waitForStore } from './store';

const DAMAGED_TITLE = 'No se pudo leer el proyecto guardado';
const DAMAGED_STATUS = 'No guardado: el proyecto guardado no se puede leer';
const BROKEN = '{"id": "p_00000000000000aa", "name": "Conteo de lin';

const savedNotes = (file: string) => (readProjectFile(file).context as { notes?: string } | undefined)?.notes;

/** Damages the record on disk, with no backup to fall back on, and types a note whose save is refused. */
async function noteOverDamaged(page: Page, file: string, note: string) {
  rmSync(join(dirname(file), 'project.json.bak'), { force: true });
  writeFileSync(file, BROKEN);
  await page.getByLabel('Notas del equipo').fill(note);
  const dialog = page.getByRole('dialog', { name: DAMAGED_TITLE });
  await expect(dialog).toBeVisible();
  await expect(page.getByRole('button', { name: DAMAGED_STATUS })).toBeVisible();
  expect(readFileSync(file, 'utf8')).toBe(BROKEN);
  return dialog;
}

test('a damaged record: its dialog closes once the changes are in a file, and with the good record back "Reintentar" or choosing the project saves', async ({
  app,
  page,
}) => {
  await seedStorage(page, { 'vireta.settings': {}, ...SIGNED_IN });
  await page.goto(app.url);
  await waitForStore(page);
  const file = await openProjectShell(page, 'context');
  const good = readFileSync(file, 'utf8');

  const dialog = await noteOverDamaged(page, file, 'Nota sobre el dañado');
  // Still damaged: asked again, the answer is the same and the file stays as it was.
  await dialog.getByRole('button', { name: 'Reintentar' }).click();
  await expect(page.getByRole('dialog', { name: DAMAGED_TITLE })).toBeVisible();
  expect(readFileSync(file, 'utf8')).toBe(BROKEN);

  await dialog.getByRole('button', { name: 'Guardar en un archivo…' }).click();
  const save = page.getByRole('dialog').filter({ has: page.getByRole('heading', { name: 'Guardar como' }) });
  await save.getByRole('button', { name: 'Guardar' }).click();
  const kept = join(app.home, `${PROJECT.name} (cambios sin guardar).json`);
  await expect.poll(() => (existsSync(kept) ? savedNotes(kept) : null)).toBe('Nota sobre el dañado');
  await expect(page.getByRole('dialog')).toHaveCount(0);

  // The good record put back by hand: "Reintentar" reads it again and saves over it.
  writeFileSync(file, good);
  await page.getByRole('button', { name: DAMAGED_STATUS }).click();
  await page.getByRole('dialog', { name: DAMAGED_TITLE }).getByRole('button', { name: 'Reintentar' }).click();
  await expect.poll(() => savedNotes(file)).toBe('Nota sobre el dañado');
  await expect(page.getByText(/^Guardado/)).toBeVisible();

  // Again, and this time the project is chosen again from the projects list once the record is back.
  const saved = readFileSync(file, 'utf8');
  const again = await noteOverDamaged(page, file, 'Otra nota sobre el dañado');
  await again.getByRole('button', { name: 'Cerrar' }).click();
  writeFileSync(file, saved);
  await page.getByRole('button', { name: 'Cambiar de proyecto' }).click();
  await page.getByRole('menuitem', { name: 'Todos los proyectos' }).click();
  await page.locator(`tr[data-project="${PROJECT.id}"]`).click();
  await expect.poll(() => savedNotes(file)).toBe('Otra nota sobre el dañado');
  await expect(page.getByText(/^Guardado/)).toBeVisible();
  await expect(page.getByRole('dialog', { name: DAMAGED_TITLE })).toHaveCount(0);
});

test('a damaged record: "Descartar los cambios" asks first, then closes the project and leaves the file as it was', async ({ app, page }) => {
  await seedStorage(page, { 'vireta.settings': {}, ...SIGNED_IN });
  await page.goto(app.url);
  await waitForStore(page);
  const file = await openProjectShell(page, 'context');

  const dialog = await noteOverDamaged(page, file, 'Nota que se descarta');
  await dialog.getByRole('button', { name: 'Descartar los cambios' }).click();
  const ask = page.getByRole('dialog', { name: '¿Descartar los cambios?' });
  // Asked first: cancelled, nothing changes.
  await ask.getByRole('button', { name: 'Cancelar' }).click();
  await expect(page.getByRole('dialog', { name: DAMAGED_TITLE })).toBeVisible();
  await expect(page.getByLabel('Notas del equipo')).toHaveValue('Nota que se descarta');

  await page.getByRole('dialog', { name: DAMAGED_TITLE }).getByRole('button', { name: 'Descartar los cambios' }).click();
  await ask.getByRole('button', { name: 'Descartar los cambios' }).click();
  await expect(page.getByRole('heading', { name: 'Proyectos', exact: true })).toBeVisible();
  await expect(page.getByLabel('Notas del equipo')).toHaveCount(0);
  await expect(page.getByRole('button', { name: DAMAGED_STATUS })).toHaveCount(0);
  expect(readFileSync(file, 'utf8')).toBe(BROKEN);
});
