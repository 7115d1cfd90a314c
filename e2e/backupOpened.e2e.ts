// A project whose record on disk is damaged opens from its backup, through the projects
// screen against serve mode's real storage; the message that says so is the only word on
// why the latest work is missing, so it stays until the user closes it.

import { existsSync, mkdirSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { expect, seedStorage, SIGNED_IN, test } from './fixtures';
import { openFromProjectsScreen, PROJECT, projectsDir, readProjectFile, waitForStore } from './store';

test('the backup opened for a damaged record: its message outlasts every toast timer and goes only when closed', async ({ app, page }) => {
  // The page's timers are ours to run forward: a toast's lifetime passes without waiting for it.
  await page.clock.install();
  await seedStorage(page, { 'vireta.settings': {}, ...SIGNED_IN });
  await page.goto(app.url);
  await waitForStore(page);
  const folder = join(await projectsDir(page), PROJECT.id);
  mkdirSync(folder, { recursive: true });
  const backup = { ...PROJECT, updatedAt: new Date(2026, 2, 5, 14, 30).getTime(), context: { notes: 'Nota del respaldo', journal: [] } };
  writeFileSync(join(folder, 'project.json.bak'), JSON.stringify(backup));
  // As another program may leave it: written compact, one comma missing.
  writeFileSync(join(folder, 'project.json'), JSON.stringify({ ...backup, context: { notes: 'Nota perdida', journal: [] } }).replace(',', ''));

  await openFromProjectsScreen(page, PROJECT, 'context');
  const message = page
    .getByRole('status')
    .filter({ hasText: 'El archivo del proyecto estaba dañado: se abrió la copia de respaldo del 05/03/2026, 14:30' });
  await expect(message).toBeVisible();
  await expect(message).toContainText('«project.json.corrupto-');
  // The backup was written at once as the project's record; the damaged file is kept beside it.
  await expect
    .poll(() => existsSync(join(folder, 'project.json')) && (readProjectFile(join(folder, 'project.json')).context as { notes?: string }).notes)
    .toBe('Nota del respaldo');
  expect(readdirSync(folder).filter((f) => f.startsWith('project.json.corrupto-'))).toHaveLength(1);

  await page.clock.runFor(60_000);
  // A later change and its save, with the toasts they bring, do not take it away either.
  await page.getByLabel('Notas del equipo').fill('Nota después del respaldo');
  await page.clock.runFor(5_000);
  await expect.poll(() => (readProjectFile(join(folder, 'project.json')).context as { notes?: string }).notes).toBe('Nota después del respaldo');
  await page.clock.runFor(60_000);
  await expect(message).toBeVisible();

  await message.getByRole('button', { name: 'Cerrar' }).click();
  await expect(message).toHaveCount(0);
});
