// Serve mode started again on the same port while a tab of the former run is still open:
// the tab's token belongs to the run that ended, so the new run refuses its calls.

import { join } from 'node:path';
import { expect, seedStorage, SIGNED_IN, startServe, stopServe, test } from './fixtures';
import { openFromProjectsScreen, openProjectShell, PROJECT, readProjectFile, waitForStore } from './store';

const NOTE = 'Lote 3 con menos aumento';

test('after a restart the open tab stops saving, says to open the new address, and there the typed text comes back', async ({ app, page }) => {
  // The page's clock is ours: the retries a refused save must no longer schedule are run at once.
  await page.clock.install();
  await seedStorage(page, { 'vireta.settings': {}, ...SIGNED_IN });
  await page.goto(app.url);
  await waitForStore(page);
  const file = await openProjectShell(page, 'context');
  let writes = 0;
  page.on('request', (r) => void (new URL(r.url()).pathname === '/__ipc/write_project' && (writes += 1)));

  app.process.kill('SIGKILL');
  await app.exited;
  const home = app.home;
  const again = await startServe(
    {
      HOME: home,
      XDG_DATA_HOME: join(home, '.local/share'),
      XDG_CONFIG_HOME: join(home, '.config'),
      XDG_CACHE_HOME: join(home, '.cache'),
      XDG_STATE_HOME: join(home, '.local/state'),
    },
    Number(new URL(app.url).port),
  );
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
