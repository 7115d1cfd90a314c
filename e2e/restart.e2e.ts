// Serve mode started again while a tab of the former run is still open. On the same port
// the tab's token belongs to the run that ended, so the new run refuses its calls, and the
// page at the new address shares the tab's storage; on another port it shares nothing.

import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from '@playwright/test';
import { expect, seedStorage, SIGNED_IN, startServe, stopServe, test, untilRunFinished, type ServedApp } from './fixtures';
import { storeKeys } from './hooks';
import { syntheticPicture, testWithStandin, type Standin } from './standin';
import { getState, openFromProjectsList, openFromProjectsScreen, openProjectShell, PROJECT, readProjectFile, waitForStore } from './store';

const NOTE = 'Lote 3 con menos aumento';
const KEPT_FOR_NEW_ADDRESS = 'Los cambios sin guardar quedaron en este navegador. Al abrir el proyecto desde la dirección nueva se recuperan';

/**
 * Ends the run and starts another with the same home: on the same port its pages have the
 * same origin; on another (`port` 0) they have another.
 */
async function restart(app: ServedApp, port = Number(new URL(app.url).port), env: Record<string, string> = {}): Promise<ServedApp> {
  app.process.kill('SIGKILL');
  await app.exited;
  const home = app.home;
  return startServe(
    {
      ...env,
      HOME: home,
      XDG_DATA_HOME: join(home, '.local/share'),
      XDG_CONFIG_HOME: join(home, '.config'),
      XDG_CACHE_HOME: join(home, '.cache'),
      XDG_STATE_HOME: join(home, '.local/state'),
    },
    port,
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
      await expect(tab.getByText(KEPT_FOR_NEW_ADDRESS)).toBeVisible();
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

test('a restart on another port: the old tab says its changes are not on disk, asks before it goes, and hands them over as a file', async ({
  app,
  page,
}) => {
  await seedStorage(page, { 'vireta.settings': {}, ...SIGNED_IN });
  await page.goto(app.url);
  await waitForStore(page);
  const file = await openProjectShell(page, 'context');

  const again = await restart(app, 0);
  try {
    expect(new URL(again.url).port).not.toBe(new URL(app.url).port);
    await page.getByLabel('Notas del equipo').fill(NOTE);
    const banner = page.getByRole('alert').filter({ hasText: 'No hay conexión con el proceso de Vireta' });
    await expect(banner).toContainText(`los cambios sin guardar de «${PROJECT.name}» no están en el disco`);
    // No retry reaches the new address: none is promised.
    await expect(page.getByText('Se reintenta solo cada 5 segundos')).toHaveCount(0);

    // Leaving (the new address pasted, the tab closed) asks first; the user stays.
    const asked = page.waitForEvent('dialog');
    await page.close({ runBeforeUnload: true });
    const leave = await asked;
    expect(leave.type()).toBe('beforeunload');
    await leave.dismiss();

    const download = page.waitForEvent('download');
    await banner.getByRole('button', { name: 'Guardar en un archivo…' }).click();
    const saved = await download;
    expect(saved.suggestedFilename()).toBe(`${PROJECT.name} (cambios sin guardar).json`);
    const record = JSON.parse(readFileSync(await saved.path(), 'utf8')) as { id: string; context: { notes: string } };
    expect(record).toMatchObject({ id: PROJECT.id, context: { notes: NOTE } });
    await expect(banner).toContainText(`Están en «${saved.suggestedFilename()}», en la carpeta de descargas del navegador.`);
    expect(readProjectFile(file).context).toBeUndefined();

    // Now in a file, the tab goes without asking.
    let askedAgain = false;
    page.on('dialog', (d) => {
      askedAgain = true;
      void d.accept();
    });
    const closed = page.waitForEvent('close');
    await page.close({ runBeforeUnload: true });
    await closed;
    expect(askedAgain).toBe(false);
  } finally {
    await stopServe(again);
  }
});

test('a restart on the same port while a new tab has the project open: what the old tab typed comes in there and is saved', async ({
  app,
  page,
  context,
}) => {
  await seedStorage(page, { 'vireta.settings': {}, ...SIGNED_IN });
  await page.goto(app.url);
  await waitForStore(page);
  const file = await openProjectShell(page, 'context');

  const again = await restart(app);
  try {
    const fresh = await context.newPage();
    await fresh.goto(again.url);
    await waitForStore(fresh);
    await openFromProjectsList(fresh, PROJECT, 'context');
    await expect(fresh.getByLabel('Notas del equipo')).toHaveValue('');

    await page.getByLabel('Notas del equipo').fill(NOTE);
    await expect(page.getByText(KEPT_FOR_NEW_ADDRESS)).toBeVisible();
    await expect(fresh.getByLabel('Notas del equipo')).toHaveValue(NOTE);
    await expect.poll(() => savedNotes(file)).toBe(NOTE);
  } finally {
    await stopServe(again);
  }
});

test('a restart on the same port after a new tab saved the project: the old tab says its changes will be offered as a file, as they are', async ({
  app,
  page,
  context,
}) => {
  await seedStorage(page, { 'vireta.settings': {}, ...SIGNED_IN });
  await page.goto(app.url);
  await waitForStore(page);
  const file = await openProjectShell(page, 'context');

  const again = await restart(app);
  try {
    const fresh = await context.newPage();
    await fresh.goto(again.url);
    await waitForStore(fresh);
    await openFromProjectsList(fresh, PROJECT, 'context');
    await fresh.getByLabel('Notas del equipo').fill('Nota de la pestaña nueva');
    await expect.poll(() => savedNotes(file)).toBe('Nota de la pestaña nueva');

    await page.getByLabel('Notas del equipo').fill(NOTE);
    const banner = page.getByRole('alert').filter({ hasText: 'quedaron en este navegador' });
    await expect(banner).toContainText(
      'salvo que el proyecto ya se haya guardado desde allí: en ese caso no se aplican y se ofrecen para guardarlos en un archivo.',
    );

    // Which is what the new address does with them.
    await fresh.getByRole('button', { name: 'Cambiar de proyecto' }).click();
    await fresh.getByRole('menuitem', { name: 'Todos los proyectos' }).click();
    await fresh.reload();
    await waitForStore(fresh);
    await openFromProjectsList(fresh, PROJECT, 'context');
    await expect(fresh.getByRole('status').filter({ hasText: 'no se aplicaron' })).toBeVisible();
    await expect(fresh.getByLabel('Notas del equipo')).toHaveValue('Nota de la pestaña nueva');
    expect(savedNotes(file)).toBe('Nota de la pestaña nueva');
  } finally {
    await stopServe(again);
  }
});

interface StoredRun {
  name: string;
  status: string;
  images: { name: string; status: string; error?: string }[];
}

const runOf = (page: Page) => getState<{ analyses: StoredRun[] }>(page, 'project').then((p) => p.analyses[0]);
const doneIn = (run: StoredRun) => run.images.filter((i) => i.status === 'done').map((i) => i.name);
const pictureRequests = async (standin: Standin) => (await standin.log()).filter((r) => r.method === 'POST').length;

testWithStandin(
  'a run cut by a restart on the same port: "Reanudar" in the old tab fails nothing, the new tab gets every result, and no picture is sent twice',
  async ({ app, page, context, standin }) => {
    await standin.setModel({ latencyMs: 700 });
    const names = Array.from({ length: 6 }, (_, i) => `campo_${i + 1}.png`);
    for (const [i, name] of names.entries()) {
      writeFileSync(join(app.home, name), (await syntheticPicture({ count: 3 + i, width: 400, height: 300, seed: 40 + i })).bytes);
    }
    await seedStorage(page, { 'vireta.settings': {}, ...SIGNED_IN });
    await page.goto(app.url);
    await waitForStore(page);
    await storeKeys(page, { gemini: 'test-gemini-key' });
    const project = { ...PROJECT, labels: [{ id: 'l_0000000000000001', name: 'Célula', color: '#22d3ee', description: 'redonda' }] };
    const file = await openProjectShell(page, 'analysis', project);
    await page.getByRole('button', { name: 'Nuevo análisis' }).last().click();
    await page.getByRole('button', { name: 'Agregar imágenes' }).first().click();
    const picker = page.getByRole('dialog');
    for (const name of names) await picker.getByRole('option', { name }).click();
    await picker.getByRole('button', { name: 'Abrir' }).click();
    await page.getByRole('button', { name: 'Analizar 6' }).click();
    await page.getByRole('dialog').getByRole('button', { name: 'Analizar', exact: true }).click();

    // Two pictures in, a hand change of the batch, and the process is killed mid-run.
    await expect.poll(async () => doneIn(await runOf(page)).length).toBeGreaterThanOrEqual(2);
    await page.getByLabel('Nombre del análisis').fill('Lote corregido a mano');
    const again = await restart(app, undefined, standin.env);
    try {
      await expect(page.getByRole('button', { name: 'Reanudar' })).toBeVisible();
      const counted = doneIn(await runOf(page));
      expect(counted.length).toBeLessThan(6);
      const sentBefore = await pictureRequests(standin);

      // The old tab learns of the restart; "Reanudar" there sends nothing and fails nothing.
      await page.getByLabel('Nombre del análisis').fill('Lote corregido a mano, otra vez');
      await expect(page.getByText(KEPT_FOR_NEW_ADDRESS)).toBeVisible();
      await page.getByRole('button', { name: 'Reanudar' }).click();
      await expect(page.getByRole('alert').filter({ hasText: 'El análisis se pausó.' })).toContainText('Vireta se reinició');
      const after = await runOf(page);
      expect(after.status).toBe('paused');
      expect(after.images.filter((i) => i.status === 'error')).toEqual([]);
      expect(doneIn(after)).toEqual(counted);
      await expect(page.getByText('Análisis terminado')).toHaveCount(0);
      expect(await pictureRequests(standin)).toBe(sentBefore);

      // The new address in a new tab, the old one still open: the results of the old run are there.
      const fresh = await context.newPage();
      await fresh.goto(again.url);
      await waitForStore(fresh);
      await openFromProjectsList(fresh, project, 'analysis');
      await expect(fresh.getByLabel('Nombre del análisis')).toHaveValue('Lote corregido a mano, otra vez');
      expect(doneIn(await runOf(fresh))).toEqual(counted);
      await fresh.getByRole('button', { name: 'Reanudar' }).click();
      await untilRunFinished(fresh);
      const finished = await runOf(fresh);
      expect(finished.status).toBe('done');
      expect(doneIn(finished)).toHaveLength(6);
      // Only the pictures the old run had not counted went to the provider again.
      expect((await pictureRequests(standin)) - sentBefore).toBe(6 - counted.length);
      await expect.poll(() => (readProjectFile(file).analyses as StoredRun[])[0].images.every((i) => i.status === 'done')).toBe(true);
      expect((readProjectFile(file).analyses as StoredRun[])[0].name).toBe('Lote corregido a mano, otra vez');
    } finally {
      await stopServe(again);
    }
  },
);
