// Serve mode started again on the same port while a tab of the former run is still open:
// the tab's token belongs to the run that ended, so the new run refuses its calls.

import { join } from 'node:path';
import { expect, seedStorage, SIGNED_IN, startServe, stopServe, test, type ServedApp } from './fixtures';
import { openFromProjectsList, openFromProjectsScreen, openProjectShell, PROJECT, readProjectFile, waitForStore } from './store';

const NOTE = 'Lote 3 con menos aumento';

/** Ends the run and starts another on the same port and home: its pages have the same origin. */
async function restart(app: ServedApp): Promise<ServedApp> {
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
    Number(new URL(app.url).port),
  );
}

const savedNotes = (file: string) => (readProjectFile(file).context as { notes?: string } | undefined)?.notes;

test('after a restart the open tab stops saving, says to open the new address, and there the typed text comes back', async ({ app, page }) => {
  // The page's clock is ours: the retries a refused save must no longer schedule are run at once.
  await page.clock.install();
  await seedStorage(page, { 'vireta.settings': {}, ...SIGNED_IN });
  await page.goto(app.url);
  await waitForStore(page);
  const file = await openProjectShell(page, 'context');
  let writes = 0;
  page.on('request', (r) => void (new URL(r.url()).pathname === '/__ipc/write_project' && (writes += 1)));

  const again = await restart(app);
  try {
    await page.getByLabel('Notas del equipo').fill(NOTE);
    await expect(page.getByRole('alert').filter({ hasText: 'Vireta se reinició' })).toContainText('Abrí la dirección nueva');
    await expect(page.getByText('Error al guardar')).toBeVisible();
    await page.clock.runFor(30_000);
    expect(writes).toBe(1);
    expect(readProjectFile(file).context).toBeUndefined();

    // The new address, in the same browser: the note typed in the old tab is there, and saved.
    await page.goto(again.url);
    await waitForStore(page);
    await openFromProjectsScreen(page, PROJECT, 'context');
    await expect(page.getByLabel('Notas del equipo')).toHaveValue(NOTE);
    await page.clock.runFor(5_000);
    await expect.poll(() => (readProjectFile(file).context as { notes?: string } | undefined)?.notes).toBe(NOTE);
  } finally {
    await stopServe(again);
  }
});

test("after a restart, two old tabs on two projects: both projects' changes come back, the new address pasted into an old tab", async ({
  app,
  page,
  context,
}) => {
  await seedStorage(page, { 'vireta.settings': {}, ...SIGNED_IN });
  await page.goto(app.url);
  await waitForStore(page);
  const file = await openProjectShell(page, 'context');
  const other = { ...PROJECT, id: 'p_00000000000000bb', name: 'Conteo de neutrófilos' };
  const second = await context.newPage();
  await second.goto(app.url);
  await waitForStore(second);
  const otherFile = await openProjectShell(second, 'context', other);

  const again = await restart(app);
  try {
    for (const [tab, note] of [
      [page, NOTE],
      [second, 'Neutrófilos: contar solo los segmentados'],
    ] as const) {
      await tab.getByLabel('Notas del equipo').fill(note);
      await expect(tab.getByText('quedaron en este navegador: se recuperan al abrir el proyecto desde la dirección nueva')).toBeVisible();
    }

    // Pasted into the first old tab, the new address starts the page again there.
    await page.goto(again.url);
    await openFromProjectsList(page, PROJECT, 'context');
    await expect(page.getByLabel('Notas del equipo')).toHaveValue(NOTE);
    await expect.poll(() => savedNotes(file)).toBe(NOTE);

    const nav = page.getByRole('navigation', { name: 'Navegación principal' });
    await nav.getByRole('button', { name: 'Cambiar de proyecto' }).click();
    await page.getByRole('menuitem', { name: 'Todos los proyectos' }).click();
    await openFromProjectsList(page, other, 'context');
    await expect(page.getByLabel('Notas del equipo')).toHaveValue('Neutrófilos: contar solo los segmentados');
    await expect.poll(() => savedNotes(otherFile)).toBe('Neutrófilos: contar solo los segmentados');
  } finally {
    await stopServe(again);
  }
});
