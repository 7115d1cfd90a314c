// The reference documents through the real screens against serve mode and the provider
// stand-in: a PDF added with the in-page dialog, read by the stand-in's model, its facts
// shown with page and quote, one added to the prompt and undone, a question asked, and
// CONTEXTO.md on disk following an edit of the notes.

import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Page, TestInfo } from '@playwright/test';
import { expect, seedStorage, SIGNED_IN } from './fixtures';
import { paperPdf } from './documentsFixtures';
import { testWithStandin as test } from './standin';
import { startWithKeys } from './hooks';
import { getState, waitForStore } from './store';

test.use({ viewport: { width: 1440, height: 900 } });

interface Stored {
  id: string;
  prompt: { about: string; rules: string };
  documents: { name: string; pages: number; status: string; extraction: { items: { text: string; evidence: { page: number }[] }[] } }[];
}

async function screenshot(page: Page, info: TestInfo, name: string): Promise<void> {
  const dir = info.outputPath('screens');
  mkdirSync(dir, { recursive: true });
  const path = join(dir, name);
  await page.screenshot({ path });
  await info.attach(name, { path, contentType: 'image/png' });
  // Somewhere to look at them after the run, when asked for.
  if (process.env.VIRETA_E2E_SHOTS) {
    mkdirSync(process.env.VIRETA_E2E_SHOTS, { recursive: true });
    await page.screenshot({ path: join(process.env.VIRETA_E2E_SHOTS, name) });
  }
}

const toast = (page: Page, text: string | RegExp) => page.getByRole('status').filter({ hasText: text });

test('add a PDF with the dialog, read it, check a fact against its page, use it in the prompt, ask a question, and see CONTEXTO.md follow', async ({
  app,
  page,
  standin,
}, info) => {
  await seedStorage(page, SIGNED_IN);
  await page.goto(app.url);
  await waitForStore(page);
  await startWithKeys(page, { gemini: 'test-gemini-key' });
  const pdf = await paperPdf();
  writeFileSync(join(app.home, 'Smith 2020.pdf'), pdf);

  await page.getByRole('button', { name: 'Crear el primer proyecto' }).click();
  await page.getByLabel('Nombre').fill('Viabilidad HeLa');
  await page.getByRole('button', { name: 'Crear proyecto' }).click();
  await page.getByRole('button', { name: /^Documentos/ }).click();
  await expect(page.getByText('Agregá papers o protocolos')).toBeVisible();

  await page.getByRole('button', { name: 'Agregar PDF' }).click();
  const dialog = page.getByRole('dialog');
  await dialog.getByRole('option', { name: 'Smith 2020.pdf' }).click();
  await dialog.getByRole('button', { name: 'Abrir' }).click();
  await expect(toast(page, 'Se agregó 1 documento')).toBeVisible();
  await expect(page.locator('.doc-row')).toContainText('Smith 2020.pdf · 3 p.');
  const frame = page.getByTitle('Documento Smith 2020.pdf');
  await expect(frame).toHaveAttribute('src', /^blob:/);
  // Saved before the reading, so the journal tells the addition and the reading apart.
  await expect(page.getByText(/^Guardado/)).toBeVisible();

  await page.getByRole('button', { name: 'Analizar con IA' }).click();
  const read = page.getByRole('dialog', { name: 'Analizar el documento' });
  await expect(read.getByText('El PDF completo se envía a Google Gemini para leerlo.', { exact: false })).toBeVisible();
  await read.getByRole('button', { name: 'Analizar' }).click();
  await expect(toast(page, 'Listo: «Smith 2020.pdf» analizado')).toBeVisible();

  // What travelled: the stored PDF byte for byte, before the reading prompt.
  const sent = (await standin.log()).filter((r) => r.path.endsWith(':generateContent'));
  expect(sent).toHaveLength(1);
  const parts = JSON.parse(sent[0].body).contents[0].parts;
  expect(parts[0].inline_data.mime_type).toBe('application/pdf');
  expect(Buffer.from(parts[0].inline_data.data, 'base64').equals(Buffer.from(pdf))).toBe(true);
  expect(parts[1].text).toContain('Leé el documento adjunto');

  const panel = page.locator('.doc-panel');
  await expect(panel.getByText('Trypan blue viability counts')).toBeVisible();
  const border = panel.locator('.doc-item').filter({ hasText: 'Exclude cells cut by the image border.' });
  await border.getByRole('button', { name: 'Ver cita' }).click();
  await expect(border.locator('.doc-quote')).toHaveText('«Exclude cells cut by the image border.» (p. 3)');
  // Each page request makes a new frame, so asking for the same page again scrolls back to it.
  await border.getByRole('button', { name: 'p. 3' }).click();
  await expect(frame).toHaveAttribute('src', /#page=3$/);
  const first = await frame.elementHandle();
  await border.getByRole('button', { name: 'p. 3' }).click();
  await expect.poll(async () => (await frame.elementHandle())?.evaluate((f, old) => f !== old, first)).toBe(true);

  await border.getByRole('button', { name: 'Lógica y reglas' }).click();
  const line = '- Exclude cells cut by the image border. [Smith et al. 2020, p. 3]';
  await expect.poll(async () => (await getState<Stored>(page, 'project')).prompt.rules).toBe(line);
  await toast(page, 'Agregado a «Lógica y reglas»').getByRole('button', { name: 'Deshacer' }).click();
  await expect.poll(async () => (await getState<Stored>(page, 'project')).prompt.rules).toBe('');

  await panel.getByPlaceholder('Ej.: criterios para distinguir apoptosis de necrosis').fill('objective');
  await panel.getByRole('button', { name: 'Extraer' }).click();
  await expect(toast(page, 'Se encontró 1 dato')).toBeVisible();
  await expect(panel.getByText('«objective»')).toBeVisible();
  await panel
    .getByRole('checkbox', { name: /^Marcar «Count each cell once/ })
    .last()
    .check();
  await expect(page.getByRole('button', { name: 'Proponer prompt desde la bibliografía · 1' })).toBeEnabled();
  await screenshot(page, info, 'documents.png');

  // CONTEXTO.md on disk follows the save of an edited note.
  const { projectsDir } = await getState<{ projectsDir: string }>(page, 'settings');
  const id = (await getState<Stored>(page, 'project')).id;
  const contextFile = join(projectsDir, id, 'CONTEXTO.md');
  await page.getByRole('button', { name: /^Contexto/ }).click();
  await page.getByLabel('Notas del equipo').fill('Las células en mitosis cuentan como Viva');
  await expect
    .poll(() => {
      try {
        return readFileSync(contextFile, 'utf8');
      } catch {
        return '';
      }
    })
    .toContain('## Notas del equipo\n\nLas células en mitosis cuentan como Viva\n');
  const onDisk = readFileSync(contextFile, 'utf8');
  expect(onDisk).toContain('- Smith et al. (2020). Trypan blue viability counts. Cytometry');
  expect(onDisk).toMatch(/· Ana Pérez · Se leyó con IA: Smith et al\. \(2020\)\. Trypan blue viability counts\. Cytometry \(4 datos extraídos\)/);
  const shown = page.getByLabel('CONTEXTO.md');
  await expect(shown.getByRole('heading', { name: 'Notas del equipo' })).toBeVisible();
  await expect(shown.getByText('Las células en mitosis cuentan como Viva')).toBeVisible();
  await expect(shown.getByText(/Se leyó con IA: Smith et al\./)).toBeVisible();
  await screenshot(page, info, 'context.png');
});

test("the pages drawn with PDF.js: each page drawn as it comes near, and a fact's page button scrolls to its page", async ({
  app,
  page,
  standin,
}) => {
  void standin;
  await seedStorage(page, SIGNED_IN);
  await page.goto(app.url);
  await waitForStore(page);
  await startWithKeys(page, { gemini: 'test-gemini-key' });
  // The pages drawn in the page, as the window shows them, in this browser too.
  await page.evaluate(() => window.__viretaPdfDisplay('pages'));
  const seventh = 'Count each cell once on page seven.';
  writeFileSync(join(app.home, 'Largo.pdf'), await paperPdf(Array.from({ length: 8 }, (_, i) => [i === 6 ? seventh : `Page ${i + 1}`])));
  await page.getByRole('button', { name: 'Crear el primer proyecto' }).click();
  await page.getByLabel('Nombre').fill('Páginas');
  await page.getByRole('button', { name: 'Crear proyecto' }).click();
  await page.getByRole('button', { name: /^Documentos/ }).click();
  await page.getByRole('button', { name: 'Agregar PDF' }).click();
  await page.getByRole('dialog').getByRole('option', { name: 'Largo.pdf' }).click();
  await page.getByRole('dialog').getByRole('button', { name: 'Abrir' }).click();
  const pages = page.getByRole('document', { name: 'Documento Largo.pdf' });
  await expect(pages.locator('canvas[data-page]')).toHaveCount(8);
  await expect(pages.locator('canvas[data-page="1"][data-drawn]')).toHaveCount(1);
  await expect(pages.locator('canvas[data-page="8"][data-drawn]')).toHaveCount(0);

  // A fact of page 7, read by the stand-in's model: its page button scrolls the pages
  // there and page 7 is drawn.
  await page.getByRole('button', { name: 'Analizar con IA' }).click();
  await page.getByRole('dialog', { name: 'Analizar el documento' }).getByRole('button', { name: 'Analizar' }).click();
  await expect(toast(page, 'Listo: «Largo.pdf» analizado')).toBeVisible();
  const fact = page.locator('.doc-panel .doc-item').filter({ hasText: seventh });
  await fact.getByRole('button', { name: 'Ver cita' }).click();
  await fact.getByRole('button', { name: 'p. 7' }).click();
  await expect(pages.locator('canvas[data-page="7"][data-drawn]')).toHaveCount(1);
  const offset = await pages.evaluate((box) => {
    const seven = box.querySelector('canvas[data-page="7"]')!.getBoundingClientRect();
    return Math.abs(seven.top - box.getBoundingClientRect().top);
  });
  expect(offset).toBeLessThan(20);
  const ink = await pages.locator('canvas[data-page="7"]').evaluate((c: HTMLCanvasElement) => {
    const d = c.getContext('2d')!.getImageData(0, 0, c.width, c.height / 4).data;
    let dark = 0;
    for (let i = 0; i < d.length; i += 4) if (d[i] < 100) dark += 1;
    return dark;
  });
  expect(ink).toBeGreaterThan(50);
});
