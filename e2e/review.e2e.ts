// The review queue through the real screens against serve mode: the stand-in's model is
// unsure of every cell; three are walked with the keys, a fourth is corrected in the editor.
// Opened again, the queue starts a new session (no decisions to undo there), and the
// editor's undo takes back its own edit, then the queue's last decision, as edits of one image.

import type { Page } from '@playwright/test';
import { expect } from './fixtures';
import { testWithStandin as test } from './standin';
import { hex, MUERTA, openProjectWithKey, runBatch, savedRecord, screenshot, VIVA, writePicture, type StoredDetection } from './correctionFlow';

test.use({ viewport: { width: 1440, height: 900 } });
async function zoomFacts(page: Page) {
  return page.evaluate(() => {
    const canvas = document.querySelector('.rq-item .rq-zoom canvas') as HTMLCanvasElement;
    const ctx = canvas.getContext('2d')!;
    const centre = Array.from(ctx.getImageData(canvas.width / 2, canvas.height / 2, 1, 1).data);
    const box = document.querySelector('.rq-item .rq-zoom-box') as HTMLElement;
    const r = box.getBoundingClientRect();
    const z = canvas.getBoundingClientRect();
    return {
      centre,
      border: getComputedStyle(box).borderTopColor,
      boxCentre: [r.left + r.width / 2 - z.left, r.top + r.height / 2 - z.top],
      size: [z.width, z.height],
    };
  });
}

test('walk three detections with the keys, correct a fourth in the editor, reopen the queue afresh and undo in the editor', async ({
  app,
  page,
  standin,
}, info) => {
  await writePicture(app, 'dudosa.png', 5, 23);
  await standin.setModel({ confidence: 0.5 });
  await openProjectWithKey(page, app, [VIVA, MUERTA]);
  await runBatch(page, ['dudosa.png']);
  const open = page.getByRole('button', { name: /^Cola por confianza/ });
  await expect(open.locator('[data-doubtful]')).toHaveText('5');
  await open.click();
  await expect(page.getByRole('heading', { name: 'Cola por confianza' })).toBeVisible();
  await expect(page.locator('[data-position]')).toHaveText('1 de 5 en la cola');
  await expect(page.locator('[data-confidence]')).toHaveText('50 %');

  // The close-up shows the cell at its centre inside an outline of its label's colour.
  await expect.poll(async () => (await zoomFacts(page)).centre[0]).toBeGreaterThan(150);
  const facts = await zoomFacts(page);
  expect(facts.size).toEqual([420, 420]);
  expect(facts.border).toBe(`rgb(${hex(VIVA.color).join(', ')})`);
  for (const c of facts.boxCentre) expect(Math.abs(c - 210)).toBeLessThan(1);
  await screenshot(page, info, 'cola-inicio.png');

  const tally = page.locator('.rq-item [data-tally]');
  await page.keyboard.press('a');
  await page.keyboard.press('x');
  await page.keyboard.press('2');
  await expect(tally).toHaveText('1 aceptada1 rechazada1 reetiquetada');
  await expect(page.locator('[data-position]')).toHaveText('1 de 2 en la cola');
  await screenshot(page, info, 'cola-tres-decisiones.png');

  // O hands the current detection to the editor, selected; Delete there is the editor's edit.
  await page.keyboard.press('o');
  await expect(page.getByRole('toolbar', { name: 'Herramientas del editor' })).toBeVisible();
  const selected = page.getByRole('option', { selected: true });
  await expect(selected).toHaveCount(1);
  const inEditor = await selected.getAttribute('data-detection-id');
  await page.keyboard.press('Delete');
  await expect(page.locator('[data-live-count]')).toHaveText('3');
  await page.getByRole('button', { name: 'Volver al lote' }).click();

  // Opened again, the queue has a session of its own: no decisions yet, so undo there does nothing.
  await page.getByRole('button', { name: /^Cola por confianza/ }).click();
  await expect(page.locator('[data-position]')).toHaveText('1 de 1 en la cola');
  await expect(tally).toHaveText('0 aceptadas0 rechazadas0 reetiquetadas');
  await expect(page.getByRole('button', { name: /^Deshacer la última acción/ })).toBeDisabled();
  await page.keyboard.press('Control+z');
  await expect(page.locator('[data-position]')).toHaveText('1 de 1 en la cola');
  await expect(tally).toHaveText('0 aceptadas0 rechazadas0 reetiquetadas');

  // In the editor the first undo takes back its delete; the second the queue's relabel.
  await page.keyboard.press('o');
  await expect(page.getByRole('toolbar', { name: 'Herramientas del editor' })).toBeVisible();
  await page.keyboard.press('Control+z');
  await expect(page.locator('[data-live-count]')).toHaveText('4');
  await page.keyboard.press('Control+z');
  await expect(page.locator('[data-live-count]')).toHaveText('4');
  await page.getByRole('button', { name: 'Volver al lote' }).click();
  // Both detections are back in the queue, the relabelled one with the AI's label.
  await page.getByRole('button', { name: /^Cola por confianza/ }).click();
  await expect(page.locator('[data-position]')).toHaveText('1 de 3 en la cola');
  await expect(page.locator('[data-current-label]')).toHaveText('Viva');

  const record = await savedRecord(page);
  const [analysis] = record.analyses;
  const detections = analysis.images[0].detections;
  expect(detections.filter((d) => d.reviewed).length).toBe(2);
  expect(detections.filter((d) => d.deleted).length).toBe(1);
  expect(detections.find((d) => d.id === inEditor)?.deleted).toBeUndefined();
  expect(detections.some((d) => d.labelId === MUERTA.id)).toBe(false);
  expect(analysis.audit!.map((e) => [e.action, e.user])).toEqual([
    ['review', 'ana@lab.org'],
    ['delete', 'ana@lab.org'],
    ['relabel', 'ana@lab.org'],
    ['delete', 'ana@lab.org'],
    ['undo', 'ana@lab.org'],
    ['undo', 'ana@lab.org'],
  ]);
  expect(analysis.audit![2]).toMatchObject({ from: 'Viva', to: 'Muerta' });
  expect(analysis.audit![3].detectionId).toBe(inEditor);
  await screenshot(page, info, 'cola-deshecha.png');
});

test('a model that answers a confidence of 1.3 keeps it: stored as given, shown as 130 %, never doubtful', async ({ app, page, standin }) => {
  await writePicture(app, 'segura.png', 3, 31);
  await standin.setModel({ confidence: 1.3 });
  await openProjectWithKey(page, app, [VIVA]);
  await runBatch(page, ['segura.png']);
  const record = await savedRecord(page);
  const detections = record.analyses[0].images[0].detections as (StoredDetection & { confidence?: number })[];
  expect(detections.map((d) => d.confidence)).toEqual([1.3, 1.3, 1.3]);

  // Not below any threshold the queue offers: no badge, and an empty queue even at 100 %.
  const open = page.getByRole('button', { name: /^Cola por confianza/ });
  await expect(open.locator('[data-doubtful]')).toHaveCount(0);
  await open.click();
  await page.getByLabel('Umbral de confianza').fill('1');
  await expect(page.getByText('No hay detecciones para revisar con estos filtros')).toBeVisible();
  await page.getByRole('button', { name: 'Volver al lote' }).first().click();

  await page.locator('[data-image-id]').first().click();
  await expect(page.getByRole('toolbar', { name: 'Herramientas del editor' })).toBeVisible();
  await page.getByRole('button', { name: 'Menor confianza primero' }).click();
  await expect(page.getByText('130 %')).toHaveCount(3);
});
