// Changes a tab cannot save are kept in the browser however large the record is, as soon as
// the save is refused, so a tab closed afterwards loses nothing and the page that opens the
// project next offers them as a file.

import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from '@playwright/test';
import { expect, seedStorage, SIGNED_IN, test } from './fixtures';
import { openFromProjectsScreen, openProjectShell, PROJECT, readProjectFile, waitForStore } from './store';

const CELLS = 35_000;

/** A project of about six million characters: one done picture with 35 000 detections. */
function largeProject() {
  const detections = Array.from({ length: CELLS }, (_, k) => ({
    id: `d_${k.toString(16).padStart(16, '0')}`,
    shape: 'ellipse',
    x: ((k * 7919) % 10007) / 10007,
    y: ((k * 104729) % 10009) / 10009,
    w: 0.004,
    h: 0.004,
    labelId: 'l_0000000000000001',
    source: 'ai',
    confidence: 0.9,
  }));
  const image = { id: 'img_0000000000000001', name: 'campo.png', width: 4000, height: 4000, format: 'png', bitDepth: 8, status: 'done', detections };
  return {
    ...PROJECT,
    labels: [{ id: 'l_0000000000000001', name: 'Célula', color: '#22d3ee', description: '' }],
    analyses: [{ id: 'a_0000000000000001', name: 'Lote grande', createdAt: 1, startedAt: 1, status: 'done', images: [image], audit: [] }],
  };
}

/** How many copies the page holds in the browser's database (none when it has none yet). */
function copiesKept(page: Page): Promise<number> {
  return page.evaluate(async () => {
    if (!(await indexedDB.databases()).some((d) => d.name === 'vireta-unsaved')) return 0;
    return new Promise<number>((resolve) => {
      const open = indexedDB.open('vireta-unsaved');
      open.onerror = () => resolve(0);
      open.onsuccess = () => {
        const db = open.result;
        const count = db.transaction('copies').objectStore('copies').count();
        count.onsuccess = () => {
          resolve(count.result);
          db.close();
        };
      };
    });
  });
}

const savedNotes = (file: string) => (readProjectFile(file).context as { notes?: string } | undefined)?.notes;

test('a record of six million characters: the tab closed during a refused save keeps its changes, offered as a file where the project opens', async ({
  app,
  page,
  context,
}) => {
  const project = largeProject();
  expect(JSON.stringify(project).length).toBeGreaterThan(6_000_000);
  await seedStorage(page, { 'vireta.settings': {}, ...SIGNED_IN });
  await page.goto(app.url);
  await waitForStore(page);
  const file = await openProjectShell(page, 'context', project);
  const second = await context.newPage();
  await second.goto(app.url);
  await waitForStore(second);
  await openFromProjectsScreen(second, project, 'context');

  await page.getByLabel('Notas del equipo').fill('Nota de la pestaña 1');
  await expect.poll(() => savedNotes(file)).toBe('Nota de la pestaña 1');
  await second.getByLabel('Notas del equipo').fill('Nota de la pestaña 2');
  await expect(second.getByRole('dialog', { name: 'Otra pestaña o ventana guardó este proyecto' })).toBeVisible();
  // Kept as soon as the save was refused, not when the tab goes.
  await expect.poll(() => copiesKept(second)).toBe(1);

  let asked = false;
  second.on('dialog', (d) => {
    asked = true;
    void d.accept();
  });
  const closed = second.waitForEvent('close');
  await second.close({ runBeforeUnload: true });
  await closed;
  expect(asked).toBe(false);

  await openFromProjectsScreen(page, project, 'context');
  await expect(page.getByLabel('Notas del equipo')).toHaveValue('Nota de la pestaña 1');
  await page.getByRole('button', { name: 'Guardar en un archivo…' }).click();
  const save = page.getByRole('dialog').filter({ has: page.getByRole('heading', { name: 'Guardar como' }) });
  const name = `${project.name} (cambios sin guardar).json`;
  await expect(save.getByLabel('Nombre')).toHaveValue(name);
  await save.getByRole('button', { name: 'Guardar' }).click();
  await expect
    .poll(() => {
      try {
        return (JSON.parse(readFileSync(join(app.home, name), 'utf8')) as { context?: { notes?: string } }).context?.notes;
      } catch {
        return null;
      }
    })
    .toBe('Nota de la pestaña 2');
  await expect.poll(() => copiesKept(page)).toBe(0);
});
