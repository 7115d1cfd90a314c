// The batch view in Chromium against serve mode: its header follows a rename made in the
// history, and "Volver al lote" hands back the batch view the user left, even on a plate
// batch, whose first view is the plate.

import { cellsIn, openSeededProject, savedProject, seedAnalysedProject, VIVA } from './chamberSeed';
import { expect, test } from './fixtures';

test.use({ viewport: { width: 1440, height: 900 } });

test('the header follows a rename; back from the editor, the batch shows the view it was left in', async ({ app, page }) => {
  const cells = cellsIn({ x: 100, y: 100, size: 200 }, 4, VIVA.id);
  await openSeededProject(page, app.url, 'Vuelta', (root) =>
    seedAnalysedProject(page, root, 'p_00000000000000e2', 'Vuelta', [
      {
        name: 'Placa',
        extra: { plate: { format: 96 } },
        images: [
          { name: 'placa_A01.png', cells, extra: { well: 'A01' } },
          { name: 'placa_A02.png', cells, extra: { well: 'A02' } },
        ],
      },
    ]),
  );

  // Renamed from the history, the header shows the new name, and a key typed there adds to it.
  const header = page.getByLabel('Nombre del análisis');
  await expect(header).toHaveValue('Placa');
  await page.getByRole('region', { name: 'Historial' }).getByRole('button', { name: 'Acciones', exact: true }).click();
  await page.getByRole('menuitem', { name: 'Renombrar' }).click();
  const rename = page.getByRole('dialog', { name: 'Renombrar análisis' });
  await rename.getByLabel('Nombre').fill('Nuevo nombre');
  await rename.getByRole('button', { name: 'Guardar' }).click();
  await expect(header).toHaveValue('Nuevo nombre');
  await header.press('End');
  await header.press('Space');
  await header.press('2');
  await expect(header).toHaveValue('Nuevo nombre 2');
  expect((await savedProject(page)).analyses[0].name).toBe('Nuevo nombre 2');

  const views = page.getByRole('group', { name: 'Vista del lote' });
  await expect(views.getByRole('button', { name: 'Placa' })).toHaveAttribute('aria-pressed', 'true');

  for (const view of ['Cuadrícula', 'Placa'] as const) {
    await views.getByRole('button', { name: view }).click();
    if (view === 'Cuadrícula') await page.locator('[data-image-id]').first().click();
    else {
      await page
        .getByRole('grid', { name: 'Placa de 96 pocillos' })
        .getByRole('button', { name: /^A01 · 1 imagen/ })
        .click();
      await page.locator('[data-selected-well="A01"]').getByRole('button', { name: 'Abrir' }).click();
    }
    await expect(page.getByRole('toolbar', { name: 'Herramientas del editor' })).toBeVisible();
    await page.getByRole('button', { name: 'Volver al lote' }).click();
    await expect(views.getByRole('button', { name: view })).toHaveAttribute('aria-pressed', 'true');
  }
});
