// The image editor through the real screens against serve mode: a batch is run with the
// model stand-in answering one false cell and missing a real one; in the editor the false
// one is deleted and the missed one drawn with the mouse, and the corrected count is found
// in the batch, in the results and in project.json with its two audit entries (then those
// of an undo and a redo of the drawing).

import { expect } from './fixtures';
import { testWithStandin as test } from './standin';
import {
  answerFor,
  expectColor,
  fractions,
  onPicture,
  openProjectWithKey,
  paintedLeftEdge,
  runBatch,
  savedRecord,
  screenshot,
  VIVA,
  writePicture,
} from './correctionFlow';

test.use({ viewport: { width: 1440, height: 900 } });
type PxBox = [number, number, number, number];

/** A 44 px square on the background, clear of every cell by at least 12 px. */
function emptySpot(cells: { box: PxBox }[]): PxBox {
  for (let y = 40; y < 540; y += 20) {
    for (let x = 40; x < 740; x += 20) {
      const b: PxBox = [x, y, x + 44, y + 44];
      if (cells.every((c) => b[2] + 12 < c.box[0] || b[0] - 12 > c.box[2] || b[3] + 12 < c.box[1] || b[1] - 12 > c.box[3])) return b;
    }
  }
  throw new Error('no empty spot');
}

test('delete a false detection and add a missed cell with the mouse; the count and the audit follow', async ({ app, page, standin }, info) => {
  const picture = await writePicture(app, 'campo.png', 8, 11);
  const [missed, ...found] = picture.cells;
  const falseBox = emptySpot(picture.cells);
  await standin.setReply(answerFor([...found.map((c) => ({ box: c.box, confidence: 0.9 })), { box: falseBox, confidence: 0.3 }]));
  await openProjectWithKey(page, app);
  await runBatch(page, ['campo.png']);
  const thumb = page.locator('[data-image-id]');
  await expect(thumb.locator('[data-cells]')).toHaveText('8 cél.');

  await thumb.click();
  await expect(page.getByRole('toolbar', { name: 'Herramientas del editor' })).toBeVisible();
  await onPicture(page, 0, 0);
  await expect(page.locator('[data-live-count]')).toHaveText('8');
  await expect(page.locator('[data-corrections]')).toHaveText('Sin correcciones');
  const wrong = fractions(falseBox);
  expectColor(await paintedLeftEdge(page, wrong), VIVA.color);
  await screenshot(page, info, 'editor-abierto.png');

  // The select tool is on: a click on the false cell selects it; Delete removes it.
  const centre = await onPicture(page, wrong.x + wrong.w / 2, wrong.y + wrong.h / 2);
  await page.mouse.click(centre.x, centre.y);
  await expect(page.getByRole('option', { selected: true })).toContainText('30 %');
  await page.keyboard.press('Delete');
  await expect(page.locator('[data-live-count]')).toHaveText('7');
  expect((await paintedLeftEdge(page, wrong))[3]).toBe(0);

  // R draws a rectangle around the missed cell; the label popover takes 1.
  await page.keyboard.press('r');
  const target = fractions(missed.box);
  const from = await onPicture(page, target.x, target.y);
  const to = await onPicture(page, target.x + target.w, target.y + target.h);
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.mouse.move((from.x + to.x) / 2, (from.y + to.y) / 2, { steps: 4 });
  await page.mouse.move(to.x, to.y, { steps: 4 });
  await page.mouse.up();
  await expect(page.getByRole('dialog', { name: 'Etiquetar forma' })).toBeVisible();
  await page.keyboard.press('1');
  await expect(page.locator('[data-live-count]')).toHaveText('8');
  await expect(page.locator('[data-corrections]')).toHaveText('2 correcciones a mano');
  expectColor(await paintedLeftEdge(page, target), VIVA.color);
  // An undo and a redo of the drawing mend the painted layer where the shape was.
  await page.keyboard.press('Control+z');
  await expect(page.locator('[data-live-count]')).toHaveText('7');
  await expect.poll(async () => (await paintedLeftEdge(page, target))[3]).toBe(0);
  await page.keyboard.press('Control+Shift+Z');
  await expect(page.locator('[data-live-count]')).toHaveText('8');
  expectColor(await paintedLeftEdge(page, target), VIVA.color);
  await screenshot(page, info, 'editor-corregido.png');
  // Zoomed out, the round outlines are a few pixels across and stamped instead of stroked:
  // each still sits just outside its cell, in its label's colour.
  for (let i = 0; i < 3; i++) await page.keyboard.press('-');
  const small = fractions(found[0].box);
  await expect.poll(async () => (await page.locator('img.ic-picture').boundingBox())!.width).toBeLessThan(500);
  await expect
    .poll(async () => {
      const edge = await paintedLeftEdge(page, small);
      return edge[3] > 200 && edge.slice(0, 3).every((v, i) => Math.abs(v - [0x22, 0xd3, 0xee][i]) <= 3);
    })
    .toBe(true);
  await screenshot(page, info, 'editor-alejado.png');

  const record = await savedRecord(page);
  const [analysis] = record.analyses;
  const live = analysis.images[0].detections.filter((d) => !d.deleted);
  expect(live).toHaveLength(picture.count);
  // Every cell counted now is a real one: each box's centre lies inside a cell of the picture.
  for (const d of live) {
    const cx = (d.x + d.w / 2) * 800;
    const cy = (d.y + d.h / 2) * 600;
    expect(
      picture.cells.some((c) => cx > c.box[0] && cx < c.box[2] && cy > c.box[1] && cy < c.box[3]),
      `${d.id} at ${cx}, ${cy}`,
    ).toBe(true);
  }
  const added = live.find((d) => d.source === 'manual')!;
  expect(added).toMatchObject({ shape: 'rect', labelId: VIVA.id });
  for (const k of ['x', 'y', 'w', 'h'] as const) expect(Math.abs(added[k] - target[k]) * 800).toBeLessThan(2);
  const deleted = analysis.images[0].detections.find((d) => d.deleted)!;
  expect(analysis.audit).toEqual([
    { action: 'delete', detectionId: deleted.id, from: 'Viva', imageId: analysis.images[0].id, user: 'ana@lab.org', at: expect.any(Number) },
    { action: 'add', detectionId: added.id, to: 'Viva', imageId: analysis.images[0].id, user: 'ana@lab.org', at: expect.any(Number) },
    { action: 'undo', imageId: analysis.images[0].id, user: 'ana@lab.org', at: expect.any(Number) },
    { action: 'redo', imageId: analysis.images[0].id, user: 'ana@lab.org', at: expect.any(Number) },
  ]);

  // Back in the batch and in the results, the corrected count.
  await page.getByRole('button', { name: 'Volver al lote' }).click();
  await expect(thumb.locator('[data-cells]')).toHaveText('8 cél.');
  await expect(thumb.getByTitle('2 correcciones a mano en esta imagen')).toBeVisible();
  await page.keyboard.press('Control+4');
  await expect(page.locator('[data-cards] > div').first()).toContainText('Total de células8');
});
