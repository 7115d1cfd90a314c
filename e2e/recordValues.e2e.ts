// A project.json edited by hand with values of the wrong type opens, shows its shell whole,
// and saves an edit.

import { expect, seedStorage, SIGNED_IN, test } from './fixtures';
import { openProjectShell, PROJECT, readProjectFile, waitForStore } from './store';

test('a record with "model": null, "updatedAt": "ayer" and "metaFields": {} opens and saves an edit', async ({ app, page }) => {
  await seedStorage(page, { 'vireta.settings': {}, ...SIGNED_IN });
  await page.goto(app.url);
  await waitForStore(page);
  const analysis = {
    id: 'a_0000000000000001',
    name: 'Lote',
    createdAt: 0,
    status: 'done',
    images: [{ id: 'img_0000000000000001', name: 'a.png', width: 10, height: 10, status: 'done', detections: {} }],
  };
  const file = await openProjectShell(page, 'context', { ...PROJECT, model: null, updatedAt: 'ayer', metaFields: {}, analyses: [analysis] });
  await expect(page.getByText('No se pudo mostrar')).toHaveCount(0);
  await expect(page.getByRole('button', { name: 'Cuenta' })).toBeVisible();
  await page.getByLabel('Notas del equipo').fill('Nota sobre un archivo editado a mano');
  await expect.poll(() => (readProjectFile(file).context as { notes?: string } | undefined)?.notes).toBe('Nota sobre un archivo editado a mano');
  await expect(page.getByText(/^Guardado/)).toBeVisible();
  expect(readProjectFile(file)).toMatchObject({ model: 'gemini-3.8-flash', updatedAt: expect.any(Number) });
  // The results read the analysis whose detections were not a list.
  await page
    .getByRole('navigation', { name: 'Navegación principal' })
    .getByRole('button', { name: /Resultados/ })
    .click();
  await expect(page.getByText('No se pudo mostrar esta pantalla')).toHaveCount(0);
});
