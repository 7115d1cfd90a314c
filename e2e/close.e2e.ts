import { expect, seedStorage, SIGNED_IN, test } from './fixtures';
import { openProjectShell, readProjectFile, waitForStore } from './store';

test('SIGTERM: the page saves the open project, calls app_exit and the process ends with 0 without the watchdog', async ({ app, page }) => {
  // The close request travels on the event stream: the server holds a page's stream once
  // it has answered it. One page load, one stream.
  let streams = 0;
  page.on('response', (r) => void (new URL(r.url()).pathname === '/__events' && r.ok() && (streams += 1)));
  const exits: string[] = [];
  page.on('request', (r) => void (new URL(r.url()).pathname === '/__ipc/app_exit' && exits.push(r.method())));

  // The page's clock stands still once the project is open, so the autosave's timer
  // cannot write the note: only the save that answers the close request can.
  await page.clock.install();
  await seedStorage(page, { 'vireta.settings': {}, ...SIGNED_IN });
  await page.goto(app.url);
  await waitForStore(page);
  const file = await openProjectShell(page, 'context');
  await page.clock.pauseAt(Date.now() + 60_000);
  await page.getByLabel('Notas del equipo').fill('Lote 3 con menos aumento');
  // Opening the project reloaded the page: the second stream is the live page's.
  await expect.poll(() => streams).toBe(2);

  app.process.kill('SIGTERM');
  expect(await app.exited).toBe(0);
  // The save ended before the process did: the file already holds the note.
  expect((readProjectFile(file).context as { notes?: string }).notes).toBe('Lote 3 con menos aumento');
  expect(exits).toEqual(['POST']);
  expect(app.stderr()).not.toContain('no respondió al pedido de cierre');
});
