// The results screen of analyses made by real runs against the provider stand-in, whose
// model counts synthetic pictures exactly: the totals, a bar's tooltip, two groups with
// their Welch test, hand counts with precision and recall, the comparison of two
// analyses, and screenshots of the screen in both themes with their geometry and colours.

import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Page, TestInfo } from '@playwright/test';
import { storeKeys } from './hooks';
import { chooseProvider, chooseThemeFromMenu } from './screens';
import { expect, seedStorage, SIGNED_IN, untilRunFinished, type ServedApp } from './fixtures';
import { syntheticPicture, testWithStandin as test, type SyntheticCell, type SyntheticPicture } from './standin';
import { fittedPictureRect, onPicture, openProjectWithKey, runBatch, writePicture } from './correctionFlow';
import { openProjectShell, PROJECT, waitForStore } from './store';

test.use({ viewport: { width: 1440, height: 900 } });

const LABELS = [
  { id: 'l_00000000000000a1', name: 'Viva', color: '#22d3ee', description: 'redonda y brillante' },
  { id: 'l_00000000000000a2', name: 'Muerta', color: '#f87171', description: 'roja' },
];
const [VIVA, MUERTA] = LABELS;
// Red cells are dead ones; the stand-in's model labels every other colour with the first label.
const BY_COLOR = { red: 'Muerta' };

interface Picture extends SyntheticPicture {
  name: string;
}

async function writePictures(home: string, counts: number[], seed: number): Promise<Picture[]> {
  const out: Picture[] = [];
  for (const [i, count] of counts.entries()) {
    const picture = await syntheticPicture({ count, width: 480, height: 360, seed: seed + i, colors: 'mixed', radius: [9, 13] });
    const name = `campo_${i + 1}.png`;
    writeFileSync(join(home, name), picture.bytes);
    out.push({ ...picture, name });
  }
  return out;
}

const isDead = (c: SyntheticCell) => c.color === 'red';

/** Signs in with the stand-in's Gemini and OpenAI keys stored and opens a project with the two labels. */
async function openProject(page: Page, app: ServedApp): Promise<void> {
  await seedStorage(page, SIGNED_IN);
  await page.goto(app.url);
  await waitForStore(page);
  await storeKeys(page, { gemini: 'test-gemini-key', openai: 'sk-test-openai-key' });
  await openProjectShell(page, 'training', { ...PROJECT, id: 'p_00000000000000f1', name: 'Viabilidad', labels: LABELS });
}

/** A new batch of the pictures, run to its end through the run dialog. */
async function analyse(page: Page, pictures: Picture[]): Promise<void> {
  await page.keyboard.press('Control+3');
  await page.getByRole('button', { name: 'Nuevo análisis' }).last().click();
  await page.getByRole('button', { name: 'Agregar imágenes' }).first().click();
  const dialog = page.getByRole('dialog');
  for (const p of pictures) await dialog.getByRole('option', { name: p.name }).click();
  await dialog.getByRole('button', { name: 'Abrir' }).click();
  await expect(page.locator('[data-image-id]')).toHaveCount(pictures.length);
  await page.getByRole('button', { name: `Analizar ${pictures.length}` }).click();
  await page.getByRole('dialog').getByRole('button', { name: 'Analizar', exact: true }).click();
  await untilRunFinished(page);
}

async function openResults(page: Page): Promise<void> {
  await page.keyboard.press('Control+4');
  await expect(page.getByRole('heading', { name: 'Resultados', level: 1 })).toBeVisible();
}

function card(page: Page, label: string) {
  return page.locator('[data-cards] > div').filter({ hasText: label }).first();
}

function section(page: Page, title: string) {
  return page.getByRole('region', { name: title, exact: true });
}

async function saveShot(page: Page, info: TestInfo, name: string): Promise<void> {
  const dir = info.outputPath('screens');
  mkdirSync(dir, { recursive: true });
  const path = join(dir, name);
  await page.screenshot({ path });
  await info.attach(name, { path, contentType: 'image/png' });
}

/** Opens a picture of the analysis on show from its thumbnail in the batch. */
async function openInEditor(page: Page, name: string): Promise<void> {
  await page.locator(`[data-image-id][title="${name}"]`).click();
  await expect(page.locator('[data-nav-position]')).toContainText(name);
}

/** Marks cells with the quick counter, each with its label's key (1 Viva, 2 Muerta), and ends counting. */
async function countByHand(page: Page, picture: Picture, points: { x: number; y: number; dead: boolean }[]): Promise<void> {
  await page.keyboard.press('p');
  const setup = page.getByRole('dialog', { name: 'Contador rápido' });
  const hud = page.locator('.qc-hud');
  await expect(setup.or(hud)).toBeVisible();
  if (await setup.isVisible()) await setup.getByRole('button', { name: 'Empezar a contar' }).click();
  await expect(hud).toBeVisible();
  await fittedPictureRect(page);
  for (const p of points) {
    await page.keyboard.press(p.dead ? '2' : '1');
    const at = await onPicture(page, p.x / picture.width, p.y / picture.height);
    await page.mouse.click(at.x, at.y);
  }
  await expect(hud.locator('.qc-hud-head strong')).toHaveText(String(points.length));
  await page.keyboard.press('Escape');
  await expect(hud).toHaveCount(0);
}

/** Two spots inside the picture, clear of the canvas's corner controls, at least `gap` pixels from every cell and from each other. */
function emptySpots(p: Picture, gap = 40): { x: number; y: number; dead: boolean }[] {
  const spots: { x: number; y: number; dead: boolean }[] = [];
  for (let y = Math.round(p.height * 0.25); y < p.height * 0.75 && spots.length < 2; y += 10) {
    for (let x = Math.round(p.width * 0.2); x < p.width * 0.8 && spots.length < 2; x += 10) {
      const far = (q: { x: number; y: number }) => Math.hypot(q.x - x, q.y - y) >= gap;
      if (p.cells.every(far) && spots.every(far)) spots.push({ x, y, dead: false });
    }
  }
  expect(spots).toHaveLength(2);
  return spots;
}

test('an analysed batch: totals, a tooltip, two groups with their test, hand counts with precision and recall, both themes', async ({
  app,
  page,
  standin,
}, info) => {
  await standin.setModel({ labelsByColor: BY_COLOR });
  const pictures = await writePictures(app.home, [3, 4, 5, 8, 9, 10], 70);
  const dead = pictures.reduce((s, p) => s + p.cells.filter(isDead).length, 0);
  const total = pictures.reduce((s, p) => s + p.count, 0);
  await openProject(page, app);

  await openResults(page);
  await expect(page.getByText('Todavía no hay resultados')).toBeVisible();
  await page.getByRole('button', { name: 'Ir a Análisis' }).click();
  await analyse(page, pictures);
  await openResults(page);

  await expect(card(page, 'Total de células')).toContainText(String(total));
  await expect(card(page, 'Imágenes analizadas')).toContainText('6');
  await expect(card(page, 'Imágenes analizadas')).toContainText('Sin errores');
  await expect(card(page, 'Viva')).toContainText(String(total - dead));
  await expect(card(page, 'Muerta')).toContainText(String(dead));
  const table = page.locator('[data-table="per-image"]');
  await expect(table.locator('tbody tr')).toHaveCount(6);
  await expect(table.locator('tfoot tr').first()).toContainText(String(total));

  // A bar in its label's colour, and its tooltip 8 px above the pointer.
  const bar = section(page, 'Células por etiqueta').locator(`[data-bar="${VIVA.id}"] path`);
  await expect(bar).toHaveAttribute('fill', VIVA.color);
  const box = (await bar.boundingBox())!;
  const pointer = { x: box.x + box.width / 2, y: box.y + box.height / 2 };
  await page.mouse.move(pointer.x, pointer.y);
  const tip = page.getByRole('tooltip');
  await expect(tip).toContainText('Viva');
  await expect(tip).toContainText(`Células${total - dead}`);
  await expect(tip).toContainText('Del total');
  await expect(tip).toContainText('Promedio por imagen');
  const tipBox = (await tip.boundingBox())!;
  expect(Math.abs(tipBox.y + tipBox.height - (pointer.y - 8))).toBeLessThanOrEqual(1);
  expect(Math.abs(tipBox.x + tipBox.width / 2 - pointer.x)).toBeLessThanOrEqual(1);
  await page.mouse.move(5, 5);
  await expect(tip).toBeHidden();

  // Two groups: the three fullest pictures are treated. Totals 3, 4, 5 against 8, 9, 10.
  // The condition comes from a spreadsheet imported into the batch's data.
  await page.keyboard.press('Control+3');
  await page.getByRole('group', { name: 'Vista del lote' }).getByRole('button', { name: 'Datos' }).click();
  await page.getByRole('button', { name: 'Importar CSV' }).click();
  const importing = page.getByRole('dialog', { name: 'Importar datos desde CSV o TSV' });
  await importing.getByLabel('Archivo CSV o TSV').setInputFiles({
    name: 'condiciones.csv',
    mimeType: 'text/csv',
    buffer: Buffer.from(['Archivo;Condición', ...pictures.map((p, i) => `${p.name};${i < 3 ? 'Control' : 'Tratado'}`)].join('\n') + '\n'),
  });
  await expect(importing.locator('[data-import-summary]')).toContainText('6 filas coinciden con imágenes del lote');
  await importing.getByRole('button', { name: 'Importar 6 filas' }).click();
  await expect(page.locator('[data-data-count]')).toHaveText('6 de 6 con datos');
  await openResults(page);
  const groups = section(page, 'Comparación por grupo');
  await expect(groups.locator('[data-table="groups"] tbody tr')).toHaveCount(2);
  await expect(groups.locator('[data-test="t"]')).toContainText('La diferencia entre Tratado y Control es significativa (p = 0,004)');
  await expect(groups.locator('[data-test="t"]')).toContainText(
    'Tratado − Control = 5,0 células (+125,0 %) · t de Welch: t(4,00) = 6,12 · d de Cohen = 5,00',
  );
  await expect(groups.getByRole('img', { name: 'Media por grupo con desvío estándar' })).toBeVisible();
  await expect(groups.getByRole('listitem').first()).toHaveText(/^Hay grupos con menos de 3|^Con pocos datos por grupo/);

  // Asking for hand counts opens the first picked image in the analysis tab, in reference mode.
  await page.getByRole('button', { name: 'Elegir imágenes al azar' }).click();
  await expect(page.getByRole('heading', { name: 'Resultados', level: 1 })).toBeHidden();
  const panel = page.getByRole('complementary', { name: 'Conteo de referencia' });
  await expect(panel).toContainText('Validación: imagen 1 de 5');
  const reference = page.getByTitle(/^Conteo de referencia: marcá a mano/);
  await expect(reference).toHaveAttribute('aria-pressed', 'true');

  // Hand counts of two chosen pictures: the first with two cells the AI could not have seen,
  // the second leaving one real cell out. Found 3 + 3, missed 2, invented 1.
  const [first, second] = pictures;
  const cellsOf = (p: Picture, keep: number) => p.cells.slice(0, keep).map((c) => ({ x: c.x, y: c.y, dead: isDead(c) }));
  await page.getByRole('button', { name: 'Volver al lote' }).click();
  await openInEditor(page, first.name);
  if ((await reference.getAttribute('aria-pressed')) !== 'true') await page.keyboard.press('m');
  await expect(reference).toHaveAttribute('aria-pressed', 'true');
  await countByHand(page, first, [...cellsOf(first, 3), ...emptySpots(first)]);
  await panel.getByRole('checkbox', { name: /Marqué todas las células de esta imagen/ }).check();
  await page.getByTitle('Imagen siguiente (→)').click();
  await expect(page.locator('[data-nav-position]')).toContainText(second.name);
  await countByHand(page, second, cellsOf(second, 3));
  await panel.getByRole('checkbox', { name: /Marqué todas las células de esta imagen/ }).check();
  await openResults(page);
  const accuracy = section(page, 'Precisión de la IA');
  await expect(accuracy).toContainText('2 imágenes contadas a mano');
  await expect(accuracy.locator('[data-sentence]')).toHaveText(
    'De 8 células contadas a mano en 2 imágenes, la IA encontró 6 (75 %), se le pasaron 2 e inventó 1.',
  );
  await expect(accuracy.locator('[data-accuracy-cards] > div').filter({ hasText: 'Precisión' })).toContainText('85,7 %');
  await expect(accuracy.locator('[data-accuracy-cards] > div').filter({ hasText: 'Sensibilidad' })).toContainText('75,0 %');
  await expect(accuracy.locator('[data-table="accuracy"] tfoot')).toContainText('−12,5 %');

  // Both themes: the sections on the card colour, the bars in the labels' colours.
  await page.setViewportSize({ width: 1440, height: 2600 });
  for (const [theme, cardColor] of [
    ['dark', 'rgb(30, 30, 30)'],
    ['light', 'rgb(245, 247, 250)'],
  ] as const) {
    await chooseThemeFromMenu(page, theme === 'dark' ? 'Oscuro' : 'Claro');
    await expect(page.locator('html')).toHaveAttribute('data-theme', theme);
    await expect(section(page, 'Células por etiqueta')).toHaveCSS('background-color', cardColor);
    await expect(section(page, 'Comparación por grupo').locator('svg rect[opacity="0.85"]')).toHaveCount(2);
    await expect(section(page, 'Conteo por imagen').first().locator(`rect[fill="${MUERTA.color}"]`).first()).toBeVisible();
    const chart = await section(page, 'Células por etiqueta').locator('svg').boundingBox();
    expect(chart!.height).toBe(4 + 30 * 2 + 22);
    await saveShot(page, info, `results-${theme}.png`);
  }
});

test('two analyses of the same pictures with two providers, compared side by side', async ({ app, page, standin }) => {
  await standin.setModel({ labelsByColor: BY_COLOR });
  const pictures = await writePictures(app.home, [4, 6, 7], 90);
  await openProject(page, app);
  await analyse(page, pictures);
  await chooseProvider(page, 'ChatGPT');
  await analyse(page, pictures);
  await openResults(page);

  await page.getByRole('button', { name: 'Comparar con otro análisis' }).click();
  await expect(page.getByRole('button', { name: 'Salir de la comparación' })).toHaveAttribute('aria-pressed', 'true');
  const view = page.locator('[data-view="comparison"]');
  await expect(view.locator('> div').first()).toContainText('Diferencia B − A');
  await expect(view.locator('> div').first()).toContainText('17');
  await expect(view.locator('> div').first().locator('> div').nth(2)).toContainText('0');

  // Each picker offers only the analysis it shows, there being two.
  await page.locator('[data-picker="B"]').click();
  await expect(page.locator('.menu[role="menu"]').getByRole('menuitem')).toHaveCount(1);
  await page.keyboard.press('Escape');

  const trace = section(page, 'Trazabilidad');
  // Another provider and model, and so another price per image; the same prompt, mode and examples.
  await expect(trace.locator('tr[data-different] td:first-child')).toHaveText([
    'Proveedordistinto',
    'Modelodistinto',
    'Costo (total · por imagen)distinto',
  ]);
  await expect(section(page, 'Imágenes en común')).toContainText('3 imágenes con el mismo nombre en los dos análisis');

  // A correction in A, the newer analysis, shows as a difference of one cell: one of its
  // detections deleted in the editor.
  await page.keyboard.press('Control+3');
  const newer = page.getByRole('region', { name: 'Historial' }).getByRole('button').filter({ hasText: 'Análisis 2' });
  await newer.click();
  await expect(newer).toHaveAttribute('aria-current', 'true');
  await openInEditor(page, pictures[0].name);
  const live = page.locator('[data-live-count]');
  await expect(live).toHaveText(String(pictures[0].count));
  await page.getByRole('option').first().click();
  await page.keyboard.press('Delete');
  await expect(live).toHaveText(String(pictures[0].count - 1));
  await openResults(page);
  const comparing = page.getByRole('button', { name: 'Salir de la comparación' });
  if (!(await comparing.isVisible())) await page.getByRole('button', { name: 'Comparar con otro análisis' }).click();
  await expect(comparing).toHaveAttribute('aria-pressed', 'true');
  await expect(section(page, 'Imágenes en común').locator('tbody tr').first()).toContainText('+1');
  await expect(section(page, 'Por etiqueta').locator('tfoot')).toContainText('+1 (+6,3 %)');
  const paired = section(page, 'Células por etiqueta').locator('[data-bar] path[fill^="url(#hatch"]');
  await expect(paired).toHaveCount(2);
});

test('hand counts made in the editor from the validation queue, on a locked analysis, reach the accuracy and the change log', async ({
  app,
  page,
}, info) => {
  const pictures = { 'campo_a.png': await writePicture(app, 'campo_a.png', 5, 31), 'campo_b.png': await writePicture(app, 'campo_b.png', 7, 32) };
  await openProjectWithKey(page, app);
  await runBatch(page, Object.keys(pictures));
  // Locked through the analysis's own menu and its confirmation, as a user does.
  await page.getByRole('button', { name: 'Más acciones del análisis' }).click();
  await page.getByRole('menuitem', { name: 'Bloquear (solo lectura)…' }).click();
  const lock = page.getByRole('dialog').filter({ has: page.getByRole('heading', { name: /^Bloquear «/ }) });
  await lock.getByRole('button', { name: 'Bloquear', exact: true }).click();
  await expect(lock).toHaveCount(0);
  await expect(page.getByTitle(/^Bloqueado por /)).toBeVisible();
  await openResults(page);
  await page.getByRole('button', { name: 'Elegir imágenes al azar' }).click();

  // The editor opens in reference mode on the first queued picture, the AI's cells hidden.
  await expect(page.getByTitle(/^Conteo de referencia: marcá a mano/)).toHaveAttribute('aria-pressed', 'true');
  await expect(page.getByRole('status').filter({ hasText: 'Conteo de referencia.' })).toContainText('El análisis está bloqueado');
  // The picture on show and the one after it, named in the editor's navigation.
  const shown = async () => (await page.locator('[data-nav-position]').innerText()).split(' · ')[1] as keyof typeof pictures;
  const panel = page.getByRole('complementary', { name: 'Conteo de referencia' });
  await expect(panel).toContainText('Validación: imagen 1 de 2');
  const order = [await shown()];

  // The quick counter marks every cell of the first picture with one click each.
  const first = pictures[order[0]];
  await page.keyboard.press('p');
  await page.getByRole('dialog', { name: 'Contador rápido' }).getByRole('button', { name: 'Empezar a contar' }).click();
  await fittedPictureRect(page);
  for (const cell of first.cells) {
    const at = await onPicture(page, cell.x / first.width, cell.y / first.height);
    await page.mouse.click(at.x, at.y);
  }
  await page.keyboard.press('Escape');
  await expect(panel.locator('.rp-head .num').first()).toHaveText(String(first.count));
  await panel.getByRole('checkbox', { name: /Marqué todas las células de esta imagen/ }).check();
  await expect(panel.locator('.rp-figure').first()).toHaveText(`${first.count}Encontró`);
  await saveShot(page, info, 'reference-mode.png');

  // The next picture gets one mark only; leaving the mode offers to complete it.
  await panel.getByRole('button', { name: 'Siguiente' }).click();
  await expect(panel).toContainText('Validación: imagen 2 de 2');
  order.push(await shown());
  expect([...order].sort()).toEqual(['campo_a.png', 'campo_b.png']);
  const second = pictures[order[1]];
  await page.keyboard.press('p');
  const at = await onPicture(page, second.cells[0].x / second.width, second.cells[0].y / second.height);
  await page.mouse.click(at.x, at.y);
  await page.keyboard.press('Escape');
  await page.keyboard.press('m');
  await expect(page.getByTitle(/^Conteo de referencia: marcá a mano/)).toHaveAttribute('aria-pressed', 'false');
  await page.getByRole('button', { name: 'Marcar completa' }).click();

  // Found every hand mark; the second picture's other cells count as invented.
  await openResults(page);
  const accuracy = section(page, 'Precisión de la IA');
  await expect(accuracy).toContainText('2 imágenes contadas a mano');
  const precision = ((first.count + 1) / (first.count + second.count)) * 100;
  await expect(accuracy.locator('[data-accuracy-cards] > div').filter({ hasText: 'Precisión' })).toContainText(
    `${precision.toFixed(1).replace('.', ',')} %`,
  );
  await expect(accuracy.locator('[data-accuracy-cards] > div').filter({ hasText: 'Sensibilidad' })).toContainText('100,0 %');

  // On the locked analysis both completions are in the change log, each with who did it.
  await page.getByText('Detalles técnicos').click();
  const entries = page.locator('[data-table="audit"] tbody tr').filter({ hasText: 'Cambió el conteo de referencia' });
  await expect(entries).toHaveCount(2);
  await expect(entries.last()).toContainText(`ana@lab.org`);
  await expect(entries.last()).toContainText(`sin completar · ${first.count} marcas → completa · ${first.count} marcas`);
  await expect(entries.first()).toContainText('sin completar · 1 marca → completa · 1 marca');
});
