// The counting chamber through the real screens against serve mode: a grid is laid on an
// analysed photo in the image editor, its dilution typed, a square chosen with a click and
// the grid dragged; the concentration follows on the panel, on the results screen and in
// project.json with one audit entry per change.

import type { Page } from '@playwright/test';
import { cellsIn, MUERTA, openSeededProject, savedProject, seedAnalysedProject, shot, VIVA, type SeedCell } from './chamberSeed';
import { expect, test } from './fixtures';
import { pictureRect } from './correctionFlow';

test.use({ viewport: { width: 1440, height: 900 } });
// The default grid of an 800 × 600 picture: 480 px square from (160, 60); squares of 160 px.
const square = (k: number) => ({ x: 160 + (k % 3) * 160, y: 60 + Math.floor(k / 3) * 160, size: 160 });
const DEFAULT_GRID = { box: { x: 0.2, y: 0.1, w: 0.6, h: 0.8 }, squares: [0, 2, 6, 8], dilution: 1, liveLabelIds: [VIVA.id] };

const FIRST: SeedCell[] = [
  ...cellsIn(square(0), 40, VIVA.id),
  ...cellsIn(square(2), 40, VIVA.id),
  ...cellsIn({ ...square(2), x: square(2).x + 10 }, 10, MUERTA.id, 60),
  ...cellsIn(square(6), 45, VIVA.id),
  ...cellsIn(square(8), 65, VIVA.id),
  // Outside the grid: never counted.
  ...cellsIn({ x: 0, y: 0, size: 150 }, 9, VIVA.id),
];
const SECOND: SeedCell[] = [0, 2, 6, 8].flatMap((k) => cellsIn(square(k), 20, VIVA.id));

const figure = (page: Page, name: string) => page.locator(`[data-figure="${name}"]`);

test('lay a grid on a photo, set the dilution, choose a square and drag it: the concentration follows everywhere', async ({ app, page }, info) => {
  await openSeededProject(page, app.url, 'Cámara', (root) =>
    seedAnalysedProject(page, root, 'p_00000000000000d1', 'Cámara', [
      {
        name: 'Recuento',
        images: [
          { name: 'camara_1.png', cells: FIRST },
          { name: 'camara_2.png', cells: SECOND, extra: { hemocytometer: DEFAULT_GRID } },
        ],
      },
    ]),
  );
  await page.locator('[data-image-id]').first().click();
  await expect(page.getByRole('toolbar', { name: 'Herramientas del editor' })).toBeVisible();

  // N shows the panel; the photo has no grid yet.
  await page.keyboard.press('n');
  await expect(
    page.getByText('Esta imagen no tiene cuadrícula. Solo las imágenes donde la ubicás entran en el resumen de Resultados.'),
  ).toBeVisible();
  await page.getByRole('button', { name: 'Usar cámara en esta imagen' }).click();
  await expect(page.locator('[data-hemocytometer]')).toBeVisible();
  await expect(figure(page, 'Células/mL')).toHaveText('5,00 × 10⁵');
  await expect(figure(page, 'Vivas/mL')).toHaveText('4,75 × 10⁵');
  await expect(figure(page, 'Viabilidad')).toHaveText('95,0 %');
  await expect(figure(page, 'Contadas')).toHaveText('200 en 4');
  await expect(page.getByText('El conteo es desparejo entre cuadros (CV 22 %).', { exact: false })).toBeVisible();
  // Each square's count is tagged on the grid.
  await expect(page.locator('.hc-tag[data-square="8"]')).toHaveText('65');

  // A trypan blue 1:1 mix is a dilution of 2.
  await page.getByLabel('Dilución').fill('2');
  await page.getByLabel('Dilución').press('Enter');
  await expect(figure(page, 'Células/mL')).toHaveText('1,00 × 10⁶');
  // An emptied field keeps the dilution.
  await page.getByLabel('Dilución').fill('');
  await page.getByLabel('Dilución').press('Enter');
  await expect(page.getByLabel('Dilución')).toHaveValue('2');

  // A click (no drag) on the empty centre square adds it to the count.
  const r = await pictureRect(page);
  const centre = { x: r.x + 0.5 * r.width, y: r.y + 0.5 * r.height };
  await page.mouse.click(centre.x, centre.y);
  await expect(figure(page, 'Contadas')).toHaveText('200 en 5');
  await expect(figure(page, 'Células/mL')).toHaveText('8,00 × 10⁵');
  await expect(page.getByRole('group', { name: 'Cuadros que se cuentan' }).getByTitle('Cuadro 5: 0 células (se cuenta)')).toHaveAttribute(
    'aria-pressed',
    'true',
  );
  await shot(page, info, 'camara-editor.png');

  // A drag moves the grid by the pointer's travel; the cells stay inside their squares.
  const before = (await savedProject(page)).analyses[0].images[0].hemocytometer!.box;
  await page.mouse.move(centre.x, centre.y);
  await page.mouse.down();
  await page.mouse.move(centre.x + 10, centre.y + 6, { steps: 3 });
  await page.mouse.move(centre.x + 20, centre.y + 12, { steps: 3 });
  await page.mouse.up();
  await expect.poll(async () => (await savedProject(page)).analyses[0].images[0].hemocytometer!.box.x).not.toBe(before.x);
  const after = (await savedProject(page)).analyses[0].images[0].hemocytometer!;
  expect((after.box.x - before.x) * r.width).toBeCloseTo(20, 0);
  expect((after.box.y - before.y) * r.height).toBeCloseTo(12, 0);
  expect(after.squares).toEqual([0, 2, 4, 6, 8]);
  await expect(figure(page, 'Células/mL')).toHaveText('8,00 × 10⁵');

  const saved = await savedProject(page);
  const audit = saved.analyses[0].audit!.filter((e) => e.action === 'hemocytometer');
  expect(audit.map((e) => [e.from, e.to, e.user])).toEqual([
    ['sin cuadrícula', 'cuadros 1, 3, 7, 9 · dilución 1', 'ana@lab.org'],
    ['cuadros 1, 3, 7, 9 · dilución 1', 'cuadros 1, 3, 7, 9 · dilución 2', 'ana@lab.org'],
    ['cuadros 1, 3, 7, 9 · dilución 2', 'cuadros 1, 3, 5, 7, 9 · dilución 2', 'ana@lab.org'],
    ['cuadros 1, 3, 5, 7, 9 · dilución 2', 'cuadros 1, 3, 5, 7, 9 · dilución 2', 'ana@lab.org'],
  ]);

  // The results screen: one row per photo with a grid, their mean and spread.
  await page.getByRole('navigation', { name: 'Navegación principal' }).getByRole('button', { name: 'Resultados' }).click();
  const section = page.getByRole('region', { name: 'Cámara de Neubauer' });
  await expect(section).toContainText('2 imágenes con cuadrícula · promedio por cuadro × 10⁴ × dilución · células/mL');
  const rows = section.locator('tbody tr');
  await expect(rows).toHaveCount(2);
  await expect(rows.nth(0)).toContainText('8,00 × 10⁵');
  await expect(rows.nth(1)).toContainText('2,00 × 10⁵');
  await expect(section.locator('tfoot tr').first()).toContainText('Promedio');
  await expect(section.locator('tfoot tr').first()).toContainText('5,00 × 10⁵');
  await section.scrollIntoViewIfNeeded();
  await shot(page, info, 'camara-resultados.png');

  // Removing a grid from the table can be undone from its toast.
  await section.getByRole('button', { name: 'Quitar la cuadrícula de camara_2.png' }).click();
  await expect(rows).toHaveCount(1);
  const toast = page.locator('.toast', { hasText: 'Se quitó la cuadrícula de «camara_2.png»' });
  await toast.getByRole('button', { name: 'Deshacer' }).click();
  await expect(rows).toHaveCount(2);

  // A click on a row opens its photo in the editor, with the grid's panel open.
  await rows.nth(0).click();
  await expect(page.getByRole('toolbar', { name: 'Herramientas del editor' })).toBeVisible();
  await expect(figure(page, 'Células/mL')).toHaveText('8,00 × 10⁵');
});
