// Multiwell plates through the real screens against serve mode: pictures added to a batch
// take their wells from their file names and set the plate; a picture without one gets
// its well typed by hand and taken away again, both audited; the results screen of an
// analysed plate shows the heat map and the table of wells.

import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { cellsIn, drawPicture, MUERTA, openSeededProject, savedProject, seedAnalysedProject, shot, VIVA } from './chamberSeed';
import { expect, test } from './fixtures';

test.use({ viewport: { width: 1440, height: 900 } });
const spot = (x: number) => ({ x, y: 100, size: 300 });

test('wells from file names, typed by hand and taken away; the heat map and the table of an analysed plate', async ({ app, page }, info) => {
  const files = ['A01.png', 'B12.png', 'r03c05f01.png', 'foto.png'];
  await openSeededProject(page, app.url, 'Placa', async (root) => {
    for (const f of files) writeFileSync(join(app.home, f), await drawPicture(page, cellsIn(spot(100), 6, VIVA.id)));
    await seedAnalysedProject(page, root, 'p_00000000000000d2', 'Placa', [
      {
        name: 'Placa lista',
        extra: { plate: { format: 96 } },
        images: [
          { name: 'placa_B03.png', cells: [...cellsIn(spot(50), 8, VIVA.id), ...cellsIn(spot(400), 2, MUERTA.id)], extra: { well: 'B03' } },
          { name: 'placa_B04.png', cells: cellsIn(spot(50), 20, VIVA.id), extra: { well: 'B04' } },
          { name: 'placa_C05.png', cells: cellsIn(spot(400), 5, MUERTA.id), extra: { well: 'C05' } },
          { name: 'placa_D06.png', status: 'error', extra: { well: 'D06' } },
        ],
      },
    ]);
  });

  // A new batch: three of four names carry a well, so the plate is set to 96 wells.
  await page.getByRole('button', { name: 'Nuevo análisis' }).last().click();
  await page.getByRole('button', { name: 'Agregar imágenes' }).first().click();
  const picker = page.getByRole('dialog');
  for (const f of files) await picker.getByRole('option', { name: f }).click();
  await picker.getByRole('button', { name: 'Abrir' }).click();
  await expect(page.locator('[data-image-id]')).toHaveCount(4);
  await page.getByRole('group', { name: 'Vista del lote' }).getByRole('button', { name: 'Placa' }).click();
  const plate = page.getByRole('grid', { name: 'Placa de 96 pocillos' });
  await expect(plate).toBeVisible();
  await expect(plate.getByRole('button', { name: 'A01 · 1 imagen, Total de células: –, Sin analizar' })).toBeVisible();
  await expect(plate.getByRole('button', { name: /^B12 · 1 imagen/ })).toBeEnabled();
  await expect(plate.getByRole('button', { name: /^C05 · 1 imagen/ })).toBeEnabled();
  await expect(plate.getByRole('button', { name: 'D07 · sin imágenes' })).toBeDisabled();

  // The picture without a well: a well outside the plate is refused, a valid one assigned.
  const field = page.getByLabel('Pocillo de foto.png');
  await field.fill('h13');
  await field.press('Enter');
  await expect(field).toHaveAttribute('title', 'H13 no existe en una placa de 96');
  await expect(field).toHaveAttribute('aria-invalid', 'true');
  await field.fill('d7');
  await field.press('Enter');
  await expect(page.locator('[data-unassigned]')).toHaveCount(0);
  await plate.getByRole('button', { name: /^D07 · 1 imagen/ }).click();
  const side = page.locator('[data-selected-well="D07"]');
  await expect(side).toContainText('foto.png');
  await shot(page, info, 'placa-lote.png');
  await side.getByRole('button', { name: 'Quitar del pocillo' }).click();
  await expect(page.getByLabel('Pocillo de foto.png')).toBeVisible();

  const saved = await savedProject(page);
  const batch = saved.analyses.find((a) => a.name !== 'Placa lista')!;
  expect(batch.plate).toEqual({ format: 96 });
  expect(batch.images.map((i) => [i.name, i.well ?? null])).toEqual([
    ['A01.png', 'A01'],
    ['B12.png', 'B12'],
    ['r03c05f01.png', 'C05'],
    ['foto.png', null],
  ]);
  expect(batch.audit!.map((e) => [e.action, e.from, e.to, e.user])).toEqual([
    ['well', '—', 'D07', 'ana@lab.org'],
    ['well', 'D07', '—', 'ana@lab.org'],
  ]);

  // The analysed plate on the results screen.
  await page.getByRole('navigation', { name: 'Navegación principal' }).getByRole('button', { name: 'Resultados' }).click();
  const section = page.getByRole('region', { name: 'Placa de 96 pocillos' });
  await expect(section).toContainText('Clic en un pocillo para abrir su imagen');
  const map = section.getByRole('grid', { name: 'Placa de 96 pocillos' });
  const intensity = (well: string) => map.locator(`[data-well="${well}"]`).getAttribute('data-intensity');
  expect(await intensity('B04')).toBe('100.0');
  expect(await intensity('C05')).toBe('12.0');
  expect(await intensity('B03')).toBe('41.3');
  expect(await intensity('D06')).toBeNull();
  await expect(map.locator('[data-well="B03"]')).toHaveText('10');
  const rows = section.locator('[data-well-row]');
  await expect(rows).toHaveText([/^B03/, /^B04/, /^C05/, /^D06/]);
  await expect(section.locator('[data-well-row="D06"]')).toContainText('0 / 1');

  // The share of one label: the table adds a percentage column.
  await section.locator('[data-plate-metric]').click();
  await page.getByRole('menuitem', { name: '% «Vivas»' }).click();
  await expect(section.locator('[data-well-row="B03"]')).toContainText('80,0 %');
  expect(await intensity('C05')).toBe('12.0');
  await section.scrollIntoViewIfNeeded();
  await shot(page, info, 'placa-resultados.png');

  // A well opens its first analysed picture.
  await section.locator('[data-well-row="B04"]').click();
  await expect(page.getByRole('toolbar', { name: 'Herramientas del editor' })).toBeVisible();
  await expect(page.locator('[data-nav-position]')).toContainText('placa_B04.png');
});
