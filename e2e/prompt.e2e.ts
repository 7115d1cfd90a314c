// The prompt step through the real screens against serve mode: the texts are typed and
// saved as a version, and a prompt test runs against the model stand-in on a photo of a
// batch; the detections show on the canvas with what the test cost, the session keeps the
// running total, and nothing of the project changes.

import { expect } from './fixtures';
import { testWithStandin as test } from './standin';
import {
  expectColor,
  fractions,
  onPicture,
  openProjectWithKey,
  paintedLeftEdge,
  savedRecord,
  screenshot,
  VIVA,
  writePicture,
} from './correctionFlow';

test.use({ viewport: { width: 1440, height: 900 } });
const ABOUT = 'Células HeLa fijadas, tinción nuclear. Queremos contar cada núcleo.';
const RULES = '- Ignorar restos y burbujas.';

test('save a prompt version and run a prompt test that shows its detections and its cost', async ({ app, page, standin }, info) => {
  const picture = await writePicture(app, 'prueba.png', 6, 31);
  // Each call: 100000 tokens in and 10000 out at US$ 1,5 and 7,5 per million: US$ 0,225.
  await standin.setModel({ usage: { input: 100000, output: 10000, thoughts: 0 } });
  await openProjectWithKey(page, app);
  await page.getByRole('button', { name: 'Nuevo análisis' }).last().click();
  await page.getByRole('button', { name: 'Agregar imágenes' }).first().click();
  await page.getByRole('dialog').getByRole('option', { name: 'prueba.png' }).click();
  await page.getByRole('dialog').getByRole('button', { name: 'Abrir' }).click();
  await expect(page.locator('[data-image-id]')).toHaveCount(1);

  await page.keyboard.press('Control+2');
  await expect(page.getByRole('heading', { name: 'Prompt' })).toBeVisible();
  await page.getByLabel('De qué se trata').fill(ABOUT);
  await page.getByLabel('Lógica y reglas').fill(RULES);
  await page.getByRole('button', { name: 'Guardar versión' }).click();
  const dialog = page.getByRole('dialog', { name: 'Guardar versión del prompt' });
  await expect(dialog.getByLabel('Nombre')).toHaveValue('v1');
  await dialog.getByLabel('Nombre').fill('v1 · núcleos');
  await dialog.getByLabel('Nombre').press('Enter');
  await expect(page.locator('[data-base-version]')).toHaveText('Versión «v1 · núcleos»');
  await expect(page.locator('[data-version="v1 · núcleos"]')).toContainText('Actual');

  await expect(page.getByLabel('Imagen de prueba')).toHaveValue(/^img_/);
  await page.getByLabel('Lógica y reglas').focus();
  await page.keyboard.press('Control+Enter');
  await expect(page.locator('[data-test-count]')).toHaveText(`${picture.count} detecciones`);
  await expect(page.locator('[data-test-usage]')).toContainText('100.000 tokens entrada · 10.000 salida · US$');
  await expect(page.locator('[data-test-usage]')).toContainText('0,23');
  await expect(page.locator('[data-test-spent]')).toHaveText(/US\$\s0,23$/);

  // The canvas shows every detection in its label's colour around a real cell.
  await onPicture(page, 0, 0);
  for (const cell of picture.cells.slice(0, 3)) expectColor(await paintedLeftEdge(page, fractions(cell.box)), VIVA.color);
  await page.getByRole('region', { name: 'Probar en una imagen' }).scrollIntoViewIfNeeded();
  await screenshot(page, info, 'prueba-de-prompt.png');

  const sent = (await standin.log()).filter((r) => r.method === 'POST');
  expect(sent).toHaveLength(1);
  // The texts reach the model exactly as typed, in the prompt's sections.
  const section = JSON.stringify(`## De qué se trata\n${ABOUT}\n\n## Lógica y reglas\n${RULES}`).slice(1, -1);
  expect(JSON.stringify(JSON.parse(sent[0].body))).toContain(section);

  await page.getByRole('button', { name: /Volver a probar/ }).click();
  await expect(page.locator('[data-test-spent]')).toHaveText(/US\$\s0,45$/);
  const record = await savedRecord(page);
  expect(record).not.toHaveProperty('promptTestSpentUsd');
  expect(record.prompt).toMatchObject({ about: ABOUT, rules: RULES, baseVersionId: record.prompt.versions[0].id });
  expect(record.analyses[0].images[0].detections).toEqual([]);
  expect(record.analyses[0].usage).toBeUndefined();
});
