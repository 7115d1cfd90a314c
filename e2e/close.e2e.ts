import type { Request } from '@playwright/test';
import { expect, seedStorage, SIGNED_IN, test } from './fixtures';
import { openProjectShell, readProjectFile, waitForStore } from './store';

test('SIGTERM: the page saves the open project, calls app_exit and the process ends with 0 without the watchdog', async ({ app, page }) => {
  // The close request travels on the event stream: the server holds a page's stream once
  // it has answered it. A stream belongs to the page load that asked for it; a reload can
  // cut the previous page's stream before it was answered, so streams are not counted.
  let loads = 0;
  let liveStream = false;
  const streamLoad = new Map<Request, number>();
  const isStream = (url: string) => new URL(url).pathname === '/__events';
  page.on('framenavigated', (frame) => {
    if (frame !== page.mainFrame()) return;
    loads += 1;
    liveStream = false;
  });
  page.on('response', (r) => void (isStream(r.url()) && r.ok() && streamLoad.get(r.request()) === loads && (liveStream = true)));
  const exits: string[] = [];
  page.on('request', (r) => {
    if (isStream(r.url())) streamLoad.set(r, loads);
    else if (new URL(r.url()).pathname === '/__ipc/app_exit') exits.push(r.method());
  });

  // The page's clock stands still once the project is open, so the autosave's timer
  // cannot write the note: only the save that answers the close request can.
  await page.clock.install();
  await seedStorage(page, { 'vireta.settings': {}, ...SIGNED_IN });
  await page.goto(app.url);
  await waitForStore(page);
  const file = await openProjectShell(page, 'context');
  await page.clock.pauseAt(Date.now() + 60_000);
  await page.getByLabel('Notas del equipo').fill('Lote 3 con menos aumento');
  // Opening the project reloaded the page: the live page's own stream must be answered.
  await expect.poll(() => liveStream).toBe(true);

  app.process.kill('SIGTERM');
  expect(await app.exited).toBe(0);
  // The save ended before the process did: the file already holds the note.
  expect((readProjectFile(file).context as { notes?: string }).notes).toBe('Lote 3 con menos aumento');
  expect(app.stderr()).not.toContain('no respondió al pedido de cierre');
  // The browser reports the request on its own channel, which can arrive after the
  // process's exit has been seen here.
  await expect.poll(() => exits).toEqual(['POST']);
});
