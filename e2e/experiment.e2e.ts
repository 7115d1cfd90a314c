// Per-image experimental data through the real screens against serve mode: a block copied
// from a spreadsheet is pasted into the grid (and undone), a value typed and filled down, a
// semicolon file imported with a new field and gaps that leave values alone, and a field
// removed; project.json holds the values and one audit entry per change.

import type { Page } from '@playwright/test';
import { cellsIn, openSeededProject, savedProject, seedAnalysedProject, shot, VIVA } from './chamberSeed';
import { expect, test } from './fixtures';

test.use({ viewport: { width: 1440, height: 900 } });
const NAMES = ['ctrl_r1.png', 'ctrl_r2.png', 'trat_r1.png', 'trat_r2.png'];

async function cellTexts(page: Page, col: number): Promise<string[]> {
  const out: string[] = [];
  for (let r = 0; r < NAMES.length; r++) out.push((await page.locator(`[data-cell="${r}:${col}"]`).innerText()).trim());
  return out;
}

test('paste a block from a spreadsheet, type and fill down, import a file and remove a field', async ({ app, page, context }, info) => {
  await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: app.origin });
  await openSeededProject(page, app.url, 'Datos', (root) =>
    seedAnalysedProject(page, root, 'p_00000000000000d3', 'Datos', [
      { name: 'Ensayo', images: NAMES.map((name, i) => ({ name, cells: cellsIn({ x: 100, y: 100, size: 300 }, 5 + i * 3, VIVA.id) })) },
    ]),
  );
  await page.getByRole('group', { name: 'Vista del lote' }).getByRole('button', { name: 'Datos' }).click();
  const grid = page.getByRole('grid', { name: 'Datos por imagen' });
  await expect(grid).toBeVisible();
  await expect(page.locator('[data-data-count]')).toHaveText('0 de 4 con datos');

  // Five rows copied, four images: the last row falls outside the grid.
  await page.locator('[data-cell="0:0"]').click();
  await page.evaluate(() => navigator.clipboard.writeText('Control\tR1\r\nControl\tR2\r\nTratado\tR1\r\nTratado\tR2\r\nSobra\tX\r\n'));
  await page.keyboard.press('Control+V');
  const pasted = page.locator('.toast', { hasText: 'Se pegaron datos en 4 imágenes' });
  await expect(pasted).toBeVisible();
  expect(await cellTexts(page, 0)).toEqual(['Control', 'Control', 'Tratado', 'Tratado']);
  expect(await cellTexts(page, 1)).toEqual(['R1', 'R2', 'R1', 'R2']);
  await pasted.getByRole('button', { name: 'Deshacer' }).click();
  await expect(page.locator('[data-data-count]')).toHaveText('0 de 4 con datos');
  await grid.focus();
  await page.keyboard.press('Control+V');
  await expect(page.locator('[data-data-count]')).toHaveText('4 de 4 con datos');

  // Typing opens the editor with that character; Enter stores it and moves down; Ctrl+D copies it down.
  await page.keyboard.press('ArrowRight');
  await page.keyboard.press('ArrowRight');
  await page.keyboard.type('24 h');
  await page.keyboard.press('Enter');
  await page.keyboard.press('Control+D');
  // The cursor went on down: its empty cell invites typing.
  expect(await cellTexts(page, 2)).toEqual(['24 h', '24 h', 'Escribí…', '']);

  // A semicolon file: names with and without extension, a new field, gaps that change nothing.
  await page.getByRole('button', { name: 'Importar CSV' }).click();
  const dialog = page.getByRole('dialog', { name: 'Importar datos desde CSV o TSV' });
  await dialog.getByLabel('Archivo CSV o TSV').setInputFiles({
    name: 'planilla.csv',
    mimeType: 'text/csv',
    buffer: Buffer.from(
      '\uFEFFArchivo;Lote;condición;Estado\nctrl_r1.png;L1;Control;listo\nCTRL_R2;L1;Control;\ntrat_r1;L2;Tratado;\nno_existe.png;L9;x;\n',
    ),
  });
  const summary = dialog.locator('[data-import-summary]');
  await expect(summary).toContainText('Columna de archivo: Archivo');
  await expect(summary).toContainText('Campos: Lote (nuevo) · condición');
  await expect(summary).toContainText('3 filas coinciden con imágenes del lote');
  await expect(summary).toContainText('Sin imagen (1): no_existe.png');
  await dialog.getByRole('button', { name: 'Importar 3 filas' }).click();
  await expect(page.locator('.toast', { hasText: 'Se importaron datos de 3 imágenes · 1 fila sin imagen' })).toBeVisible();
  await expect(grid.locator('th[data-field="Lote"]')).toBeVisible();
  expect(await cellTexts(page, 3)).toEqual(['L1', 'L1', 'L2', '']);
  expect(await cellTexts(page, 0)).toEqual(['Control', 'Control', 'Tratado', 'Tratado']);
  await shot(page, info, 'datos-grilla.png');

  // Removing a field audits each value it takes away.
  await grid.getByRole('button', { name: 'Opciones de Lote' }).click();
  await page.getByRole('menuitem', { name: 'Eliminar campo' }).click();
  await page.getByRole('dialog', { name: 'Eliminar el campo «Lote»' }).getByRole('button', { name: 'Eliminar' }).click();
  await expect(grid.locator('th[data-field="Lote"]')).toHaveCount(0);

  const saved = await savedProject(page);
  expect(saved.metaFields).toEqual(['Condición', 'Réplica', 'Tiempo']);
  const [analysis] = saved.analyses;
  expect(analysis.images.map((i) => i.meta)).toEqual([
    { Condición: 'Control', Réplica: 'R1', Tiempo: '24 h' },
    { Condición: 'Control', Réplica: 'R2', Tiempo: '24 h' },
    { Condición: 'Tratado', Réplica: 'R1' },
    { Condición: 'Tratado', Réplica: 'R2' },
  ]);
  const meta = analysis.audit!.filter((e) => e.action === 'meta');
  // 8 pasted, 8 undone, 8 pasted again, 2 typed, 3 imported, 3 removed.
  expect(meta).toHaveLength(32);
  expect(meta.slice(-3).map((e) => `${e.from} → ${e.to}`)).toEqual(['Lote: L1 → Lote: —', 'Lote: L1 → Lote: —', 'Lote: L2 → Lote: —']);
  expect(new Set(meta.map((e) => e.user))).toEqual(new Set(['ana@lab.org']));
});
