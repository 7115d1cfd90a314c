import type { Request } from '@playwright/test';
import { connect, type Socket } from 'node:net';
import { expect, seedStorage, SIGNED_IN, test, type ServedApp } from './fixtures';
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

/** An event stream held open from here, once the server has answered it. */
function holdStream(app: ServedApp): Promise<Socket> {
  const { port, hash } = new URL(app.url);
  return new Promise((resolve, reject) => {
    const socket = connect(Number(port), '127.0.0.1', () => {
      socket.write(`GET /__events?t=${hash.slice('#t='.length)} HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\n\r\n`);
    });
    socket.once('data', (d: Buffer) => (d.toString().startsWith('HTTP/1.1 200') ? resolve(socket) : reject(new Error(d.toString()))));
    socket.once('error', reject);
  });
}

test('a page whose event stream was refused asks again and still hears the close request', async ({ app, page }) => {
  // Every place for a stream is taken when the page loads: its stream is refused.
  const held = await Promise.all(Array.from({ length: 16 }, () => holdStream(app)));
  const answers: number[] = [];
  page.on('response', (r) => void (new URL(r.url()).pathname === '/__events' && answers.push(r.status())));
  await seedStorage(page, { 'vireta.settings': {}, ...SIGNED_IN });
  await page.goto(app.url);
  await waitForStore(page);
  await expect.poll(() => answers).toContain(503);
  expect(answers).not.toContain(200);

  for (const socket of held) socket.destroy();
  await expect.poll(() => answers).toContain(200);
  app.process.kill('SIGTERM');
  expect(await app.exited).toBe(0);
  expect(app.stderr()).not.toContain('no respondió al pedido de cierre');
});
