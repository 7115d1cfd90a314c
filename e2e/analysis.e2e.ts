// Whole analyses through the real screens against serve mode: pictures of known cells are
// added to a batch, run with each provider's form against the stand-in whose model looks
// at them, paused and resumed, stopped by a spending cap or a refused key, and run with the
// Cellpose stand-in alone and with both; every count must equal the pictures' truth, on
// screen and in project.json.

import { readFileSync, renameSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import type { Page } from '@playwright/test';
import { expect, runProgress, seedStorage, SIGNED_IN, untilFinished, untilRunFinished, type ServedApp } from './fixtures';
import { PROVIDERS, syntheticPicture, testWithStandin as test, type ProviderId, type Standin, type SyntheticPicture } from './standin';
import { storeKeys, waitForKeyChecks } from './hooks';
import { chooseProvider, openSettingsFromMenu, type ProviderProduct } from './screens';
import { getState, openProjectShell, PROJECT, waitForStore } from './store';

test.use({ viewport: { width: 1440, height: 900 } });

// Named as the Python interpreter, it answers Cellpose's command line (it is executable in the tree).
const FAKE_CELLPOSE = resolve(__dirname, '../testing/cellpose/fake_cellpose.py');
const KEYS: Record<ProviderId, string> = {
  gemini: 'test-gemini-key',
  openai: 'sk-test-openai-key',
  anthropic: 'sk-ant-test-anthropic-key',
};
const LABELS = [{ id: 'l_0000000000000001', name: 'Célula', color: '#22d3ee', description: 'redonda y brillante' }];

interface StoredAnalysis {
  id: string;
  name: string;
  status: string;
  usage?: { calls: number };
  spentUsd?: number;
  images: { name: string; status: string; error?: string; detections: { deleted?: boolean; source: string }[] }[];
}

interface Picture extends SyntheticPicture {
  name: string;
}

async function writePictures(
  home: string,
  wanted: { name: string; count: number; width: number; height: number; seed: number }[],
): Promise<Picture[]> {
  const out: Picture[] = [];
  for (const s of wanted) {
    const picture = await syntheticPicture({ count: s.count, width: s.width, height: s.height, seed: s.seed });
    writeFileSync(join(home, s.name), picture.bytes);
    out.push({ ...picture, name: s.name });
  }
  return out;
}

/** Signs in with the stand-in's keys stored, opens a project with one label on its analysis tab. */
async function openProject(page: Page, app: ServedApp, settings: Record<string, unknown> = {}): Promise<void> {
  await seedStorage(page, { ...SIGNED_IN, 'vireta.settings': settings });
  await page.goto(app.url);
  await waitForStore(page);
  await storeKeys(page, KEYS);
  await openProjectShell(page, 'analysis', { ...PROJECT, id: 'p_00000000000000b1', name: 'Conteo de prueba', labels: LABELS });
  await expect(page.getByRole('heading', { name: 'Análisis' })).toBeVisible();
}

const PRODUCTS: Record<ProviderId, ProviderProduct> = { gemini: 'Gemini', openai: 'ChatGPT', anthropic: 'Claude' };

/** A new analysis with the given pictures, added through the in-page file dialog. */
async function newBatch(page: Page, pictures: Picture[]): Promise<void> {
  await page.getByRole('button', { name: 'Nuevo análisis' }).last().click();
  await page.getByRole('button', { name: 'Agregar imágenes' }).first().click();
  const dialog = page.getByRole('dialog');
  await expect(dialog.getByRole('heading', { name: 'Agregar imágenes' })).toBeVisible();
  for (const p of pictures) await dialog.getByRole('option', { name: p.name }).click();
  await dialog.getByRole('button', { name: 'Abrir' }).click();
  await expect(page.locator('[data-image-id]')).toHaveCount(pictures.length);
}

async function startFirstRun(page: Page, count: number): Promise<void> {
  await page.getByRole('button', { name: `Analizar ${count}` }).click();
  const dialog = page.getByRole('dialog');
  await expect(dialog.getByRole('heading', { name: `Analizar ${count} ${count === 1 ? 'imagen' : 'imágenes'}` })).toBeVisible();
  await dialog.getByRole('button', { name: 'Analizar', exact: true }).click();
}

async function waitDone(page: Page): Promise<void> {
  await untilRunFinished(page);
}

/** Cells shown on each thumbnail, by picture name. */
async function shownCounts(page: Page): Promise<Record<string, number>> {
  const thumbs = page.locator('[data-image-id]');
  const out: Record<string, number> = {};
  for (let i = 0; i < (await thumbs.count()); i++) {
    const thumb = thumbs.nth(i);
    const name = (await thumb.getAttribute('title'))!.split('\n')[0];
    out[name] = Number((await thumb.locator('[data-cells]').innerText()).replace(/\D/g, ''));
  }
  return out;
}

async function storedAnalysis(page: Page, name: string): Promise<StoredAnalysis> {
  const { projectsDir } = await getState<{ projectsDir: string }>(page, 'settings');
  const project = await getState<{ id: string }>(page, 'project');
  await expect.poll(async () => (await getState<{ status: string }>(page, 'save')).status).toBe('saved');
  const record = JSON.parse(readFileSync(join(projectsDir, project.id, 'project.json'), 'utf8')) as { analyses: StoredAnalysis[] };
  const found = record.analyses.find((a) => a.name === name);
  if (!found) throw new Error(`no analysis named ${name} on disk`);
  return found;
}

function liveByName(a: StoredAnalysis): Record<string, number> {
  return Object.fromEntries(a.images.map((i) => [i.name, i.detections.filter((d) => !d.deleted).length]));
}

function truth(pictures: Picture[]): Record<string, number> {
  return Object.fromEntries(pictures.map((p) => [p.name, p.count]));
}

async function expectExact(page: Page, name: string, pictures: Picture[]): Promise<StoredAnalysis> {
  expect(await shownCounts(page)).toEqual(truth(pictures));
  const stored = await storedAnalysis(page, name);
  expect(stored.status).toBe('done');
  expect(liveByName(stored)).toEqual(truth(pictures));
  return stored;
}

test('three pictures, one of them tiled, counted exactly with each provider form', async ({ app, page, standin }) => {
  const pictures = await writePictures(app.home, [
    { name: 'campo_a.png', count: 14, width: 900, height: 700, seed: 3 },
    { name: 'campo_b.png', count: 9, width: 640, height: 480, seed: 4 },
    { name: 'mosaico.png', count: 45, width: 2600, height: 2000, seed: 5 },
  ]);
  await openProject(page, app);
  for (const [i, provider] of PROVIDERS.entries()) {
    await chooseProvider(page, PRODUCTS[provider]);
    await newBatch(page, pictures);
    await startFirstRun(page, 3);
    await waitDone(page);
    const stored = await expectExact(page, `Análisis ${i + 1}`, pictures);
    // The large picture went as four tiles: 2 + 4 calls, each counted once.
    expect(stored.usage?.calls).toBe(6);
    const log = (await standin.log()).filter((r) => r.provider === provider && r.method === 'POST');
    expect(log).toHaveLength(6);
  }
  expect((await standin.stats()).maxInFlight).toBeLessThanOrEqual(4);
});

test('a key removed while a run waits for its answer stays removed when the answer comes', async ({ app, page }) => {
  const pictures = await writePictures(app.home, [{ name: 'una.png', count: 3, width: 400, height: 300, seed: 7 }]);
  await openProject(page, app);
  await waitForKeyChecks(page);
  expect((await getState<Record<ProviderId, string>>(page, 'keyStatus')).gemini).toBe('valid');
  await newBatch(page, pictures);
  // The provider's answer is held on its way to the page until the key has been removed.
  let release!: () => void;
  const released = new Promise<void>((resolve) => (release = resolve));
  let reached!: () => void;
  const answered = new Promise<void>((resolve) => (reached = resolve));
  await page.route('**/__ipc/provider_request', async (route) => {
    const response = await route.fetch();
    reached();
    await released;
    await route.fulfill({ response });
  });
  await startFirstRun(page, 1);
  await answered;

  await openSettingsFromMenu(page);
  const card = page.getByRole('region', { name: 'Google Gemini' });
  await card.getByRole('button', { name: 'Quitar' }).click();
  await expect(card.getByText('Sin cargar')).toBeVisible();
  release();
  // The image is done only after the page has read the answer.
  await page.waitForFunction(
    () => (window.__viretaStore.getState().project as { analyses: StoredAnalysis[] }).analyses[0].images[0].status === 'done',
  );
  await expect(card.getByText('Sin cargar')).toBeVisible();
  await expect(card.getByText(/modelos? disponibles? con esta clave/)).toHaveCount(0);
  expect((await getState<Record<ProviderId, string>>(page, 'keyStatus')).gemini).toBe('missing');
});

test('pause and resume: the images in flight finish, the rest waits, and the resumed run counts exactly', async ({ app, page, standin }) => {
  await standin.setModel({ latencyMs: 600 });
  // Named after their wells: the batch, first shown as thumbnails, becomes a plate.
  const pictures = await writePictures(
    app.home,
    Array.from({ length: 6 }, (_, i) => ({ name: `foto_A0${i + 1}.png`, count: 5 + i, width: 500, height: 400, seed: 20 + i })),
  );
  await openProject(page, app);
  await newBatch(page, pictures);
  await startFirstRun(page, 6);
  await expect(page.getByRole('button', { name: 'Pausar' })).toBeEnabled();
  await page.getByRole('button', { name: 'Pausar' }).click();
  await expect(page.getByText('Pausando al terminar las imágenes en curso…')).toBeVisible();
  await untilFinished(page.locator('[data-status="paused"]'), runProgress(page));
  const paused = await storedAnalysis(page, 'Análisis 1');
  const pending = paused.images.filter((i) => i.status === 'pending').length;
  expect(pending).toBeGreaterThanOrEqual(2);
  await expect(page.getByText(`Pausado · ${pending} imágenes pendientes`)).toBeVisible();
  await page.getByRole('button', { name: 'Reanudar' }).click();
  await waitDone(page);
  await expectExact(page, 'Análisis 1', pictures);

  // Back from the review queue, and from a picture, the batch shows the thumbnails it was left on, not the plate.
  const views = page.getByRole('group', { name: 'Vista del lote' });
  await page.getByRole('button', { name: /Cola por confianza/ }).click();
  await page.getByRole('button', { name: 'Volver al lote' }).first().click();
  await expect(views.getByRole('button', { name: 'Cuadrícula' })).toHaveAttribute('aria-pressed', 'true');
  await page.locator('[data-image-id]').first().click();
  await page.getByRole('button', { name: 'Volver al lote' }).click();
  await expect(views.getByRole('button', { name: 'Cuadrícula' })).toHaveAttribute('aria-pressed', 'true');
});

test('a spending cap stops the run after the image that reaches it and the one in flight; a raised cap finishes it', async ({
  app,
  page,
  standin,
}) => {
  // Each call costs 100000 × 1.5 + 10000 × 7.5 per million: US$ 0.225.
  await standin.setModel({ usage: { input: 100000, output: 10000, thoughts: 0 }, latencyMs: 300 });
  const pictures = await writePictures(
    app.home,
    Array.from({ length: 5 }, (_, i) => ({ name: `tope_${i + 1}.png`, count: 4 + i, width: 400, height: 300, seed: 40 + i })),
  );
  await openProject(page, app);
  await newBatch(page, pictures);
  await page.getByRole('button', { name: 'Analizar 5' }).click();
  await page.getByLabel('Tope de gasto (opcional)').fill('0,20');
  await page.getByRole('dialog').getByRole('button', { name: 'Analizar', exact: true }).click();
  const banner = page.getByRole('alert');
  await expect(banner).toContainText('El análisis se pausó. Se alcanzó el tope de gasto de US$');
  const stopped = await storedAnalysis(page, 'Análisis 1');
  expect(stopped.status).toBe('paused');
  expect(stopped.images.filter((i) => i.status === 'done')).toHaveLength(2);
  expect(stopped.spentUsd).toBeCloseTo(0.45, 10);

  await banner.getByRole('button', { name: 'Subir tope y reanudar' }).click();
  const raise = page.getByRole('dialog');
  // Twice the cap is 0.40 and 1.5 × the spending 0.675: one dollar is the floor.
  await expect(raise.getByLabel('Nuevo tope')).toHaveValue('1.00');
  await raise.getByLabel('Nuevo tope').fill('5');
  await raise.getByRole('button', { name: 'Guardar y reanudar' }).click();
  await waitDone(page);
  await expectExact(page, 'Análisis 1', pictures);
});

test("a refused key pauses the run with the provider's own text and a way to the key", async ({ app, page, standin }) => {
  const pictures = await writePictures(app.home, [{ name: 'una.png', count: 3, width: 300, height: 300, seed: 60 }]);
  await openProject(page, app);
  await newBatch(page, pictures);
  await standin.setKeys({ gemini: 'otra-clave' });
  await startFirstRun(page, 1);
  const banner = page.getByRole('alert');
  await expect(banner).toContainText('El análisis se pausó.');
  await expect(banner).toContainText('API key not valid');
  await expect(banner.getByRole('button', { name: 'Revisar clave' })).toBeVisible();
  await expect(page.getByRole('status').filter({ hasText: 'API key not valid' }).first()).toBeVisible();
  const stored = await storedAnalysis(page, 'Análisis 1');
  expect(stored).toMatchObject({ status: 'paused', images: [{ status: 'pending' }] });

  // The provider takes the stored key again: the run that ends with it shows the key valid,
  // and the next batch may start without a detour through the settings.
  const picker = page.getByTitle(/ · tocá para cambiar$/);
  await expect(picker).toContainText('Clave de API inválida');
  await standin.setKeys({ gemini: KEYS.gemini });
  await page.getByRole('button', { name: 'Reanudar' }).click();
  await waitDone(page);
  await expectExact(page, 'Análisis 1', pictures);
  await expect(picker).not.toContainText('Clave de API inválida');
  await expect(page.getByText('La clave de API de Google Gemini no es válida.')).toHaveCount(0);
  await newBatch(page, pictures);
  await page.getByRole('button', { name: 'Analizar 1' }).click();
  await expect(page.getByRole('dialog').getByRole('button', { name: 'Analizar', exact: true })).toBeEnabled();
});

test('the project folder renamed away mid-run pauses the run and fails no picture; put back, "Reanudar" counts the rest, each sent once', async ({
  app,
  page,
  standin,
}) => {
  const pictures = await writePictures(
    app.home,
    Array.from({ length: 5 }, (_, i) => ({ name: `ida_${i + 1}.png`, count: 3 + i, width: 400, height: 300, seed: 80 + i })),
  );
  await openProject(page, app);
  await newBatch(page, pictures);
  // The first two answers wait until the folder has gone, so the pictures after them are read without it.
  await standin.script({ method: 'POST', responses: [0, 1].map(() => ({ holdUntil: 'moved', answer: true })) });
  await startFirstRun(page, 5);
  await expect.poll(async () => (await standin.stats()).inFlight).toBe(2);
  const { projectsDir } = await getState<{ projectsDir: string }>(page, 'settings');
  const folder = join(projectsDir, 'p_00000000000000b1');
  renameSync(folder, `${folder} movida`);
  await standin.open('moved');

  const banner = page.getByRole('alert').filter({ hasText: 'El análisis se pausó.' });
  await expect(banner).toContainText(
    'El proyecto ya no está en la carpeta de proyectos (se borró o se movió, o la carpeta ya no está donde estaba): no se puede leer ninguna de sus imágenes.',
  );
  const paused = (await getState<{ analyses: StoredAnalysis[] }>(page, 'project')).analyses[0];
  expect(paused.status).toBe('paused');
  expect(paused.images.filter((i) => i.status === 'error')).toEqual([]);
  expect(paused.images.filter((i) => i.status === 'pending').length).toBeGreaterThanOrEqual(2);
  await expect(page.locator('[data-finished]')).toHaveCount(0);
  await expect(page.getByText('No se encontró la imagen')).toHaveCount(0);

  // Put back: the save the pause could not make goes through, and "Reanudar" sends only what was not counted.
  renameSync(`${folder} movida`, folder);
  const gone = page.getByRole('dialog', { name: 'Este proyecto ya no está en la carpeta de proyectos' });
  await gone.getByRole('button', { name: 'Reintentar' }).click();
  await expect(gone).toHaveCount(0);
  await page.getByRole('button', { name: 'Reanudar' }).click();
  await waitDone(page);
  const stored = await expectExact(page, 'Análisis 1', pictures);
  expect(stored.usage?.calls).toBe(5);
  expect((await standin.log()).filter((r) => r.method === 'POST')).toHaveLength(5);
});

for (const mode of ['local', 'hybrid'] as const) {
  test(`${mode} mode with the Cellpose stand-in counts every cell`, async ({ app, page, standin }) => {
    const pictures = await writePictures(app.home, [
      { name: `${mode}_a.png`, count: 8, width: 360, height: 280, seed: 70 },
      { name: `${mode}_b.png`, count: 12, width: 420, height: 300, seed: 71 },
    ]);
    await openProject(page, app, { localModel: { python: FAKE_CELLPOSE, model: 'cyto3', diameter: 0, useGpu: false, verified: '3.1.1.1' } });
    await page.keyboard.press('Control+2');
    await page
      .getByRole('group', { name: 'Modo de detección' })
      .getByRole('button', { name: mode === 'local' ? 'Local' : 'Híbrido' })
      .click();
    await page.keyboard.press('Control+3');
    await newBatch(page, pictures);
    await startFirstRun(page, 2);
    await waitDone(page);
    const stored = await expectExact(page, 'Análisis 1', pictures);
    const generations = (await standin.log()).filter((r) => r.method === 'POST');
    if (mode === 'local') {
      expect(generations).toHaveLength(0);
      expect(stored.usage?.calls).toBe(0);
    } else {
      // One classification request per picture: every candidate answered at once.
      expect(generations).toHaveLength(2);
      expect(generations[0].body).toContain('Un modelo de segmentación ya encontró las células candidatas');
    }
  });
}
