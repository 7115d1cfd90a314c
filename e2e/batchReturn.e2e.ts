// "Volver al lote" in Chromium against serve mode: the editor hands back the batch view the
// user left, even on a plate batch, whose first view is the plate.

import { cellsIn, openSeededProject, seedAnalysedProject, VIVA } from './chamberSeed';
import { expect, test } from './fixtures';

test.use({ viewport: { width: 1440, height: 900 } });

test('back from the editor, the batch shows the view it was left in', async ({ app, page }) => {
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
