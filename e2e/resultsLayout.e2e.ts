// The results screen's layout rules in Chromium, on projects written to the projects folder: the
// empty state while nothing is done, the stop banners, bars or histogram by image count,
// the compact label box, the table's sort cycle and the change log's removed images.

import type { Page } from '@playwright/test';
import { expect, seedStorage, SIGNED_IN, test } from './fixtures';
import { openProjectShell, PROJECT, TAB_NAMES, waitForStore } from './store';

test.use({ viewport: { width: 1440, height: 1000 } });

const COLORS = ['#22d3ee', '#e879f9', '#fb923c', '#facc15', '#a78bfa'];

function labels(n: number) {
  return COLORS.slice(0, n).map((color, i) => ({ id: `l_${i}`, name: `Tipo ${i + 1}`, color, description: '' }));
}

/** An analysis of `images` pictures; picture i has i + 1 cells spread over the labels. */
function analysis(images: number, labelCount: number, extra: Record<string, unknown> = {}) {
  return {
    id: 'a_00000000000000a1',
    name: 'Análisis 1',
    createdAt: 1,
    startedAt: 2,
    status: 'done',
    images: Array.from({ length: images }, (_, i) => ({
      id: `img_${i}`,
      name: `foto ${i + 1}.png`,
      width: 100,
      height: 100,
      status: 'done',
      detections: Array.from({ length: i + 1 }, (_, k) => ({
        id: `d_${i}_${k}`,
        shape: 'ellipse',
        x: 0.1,
        y: 0.1,
        w: 0.1,
        h: 0.1,
        labelId: `l_${k % labelCount}`,
        source: 'ai',
      })),
    })),
    ...extra,
  };
}

let shown = 0;

/** Writes a project with the analyses into the projects folder and opens it on its results, as a user does. */
async function showProject(page: Page, analyses: unknown[], labelCount: number) {
  shown += 1;
  const id = `p_${String(shown).padStart(16, '0')}`;
  await openProjectShell(page, 'results', { ...PROJECT, id, name: `Conteo ${shown}`, labels: labels(labelCount), analyses });
}

test.beforeEach(async ({ app, page }) => {
  await seedStorage(page, SIGNED_IN);
  await page.goto(app.url);
  await waitForStore(page);
});

test('nothing done yet, then a paused and a cancelled run', async ({ page }) => {
  const running = analysis(3, 1, { status: 'running' });
  running.images = running.images.map((im) => ({ ...im, status: 'running' }));
  await showProject(page, [running], 1);
  await expect(page.getByText('Todavía no hay resultados')).toBeVisible();

  const paused = analysis(5, 1, { status: 'paused' });
  paused.images = paused.images.map((im, i) => (i < 3 ? { ...im, status: 'pending', detections: [] } : im));
  await showProject(page, [paused], 1);
  await expect(page.getByRole('status').filter({ hasText: 'Análisis pausado' })).toHaveText(
    'Análisis pausado: 3 imágenes quedaron sin analizar y no se cuentan acá.Ir al análisis',
  );
  await expect(page.getByRole('button', { name: 'Comparar con otro análisis' })).toHaveCount(0);

  await showProject(page, [{ ...paused, status: 'cancelled' }], 1);
  await expect(page.getByRole('status').filter({ hasText: 'Análisis cancelado' })).toBeVisible();
  await expect(page.getByRole('button', { name: 'Ir al análisis' })).toHaveCount(0);
});

test('bars up to 14 images, a histogram from 15; five labels in one compact box on a grid of six', async ({ page }) => {
  await showProject(page, [analysis(14, 5)], 5);
  await expect(page.getByRole('img', { name: 'Conteo por imagen', exact: true })).toBeVisible();
  const cards = page.locator('[data-cards]');
  const columns = await cards.evaluate((el) => getComputedStyle(el).gridTemplateColumns.split(' ').length);
  expect(columns).toBe(6);
  const box = cards.getByLabel('Células por etiqueta');
  await expect(box.locator('.rs-label-line')).toHaveCount(5);
  // The compact box spans the four columns after the two total cards.
  const [first, compact] = [await cards.locator('> div').first().boundingBox(), await box.boundingBox()];
  expect(Math.round(compact!.width / first!.width)).toBe(4);

  await showProject(page, [analysis(15, 5)], 5);
  const histogram = page.getByRole('img', { name: 'Distribución del conteo por imagen' });
  await expect(histogram).toBeVisible();
  await expect(page.getByRole('img', { name: 'Conteo por imagen', exact: true })).toHaveCount(0);
  // Totals 1 to 15 fall in four bins five counts wide, from 0.
  await expect(histogram.locator('[data-bin]')).toHaveCount(4);
  await histogram.locator('[data-bin="0–4"]').hover();
  await expect(page.getByRole('tooltip')).toHaveText('0–4 célulasImágenes4');
});

test('the per-image table sorts by a header and the change log keeps removed images apart', async ({ page }) => {
  const audit = [
    { action: 'delete', at: 10, user: 'ana@lab.org', imageId: 'img_1' },
    { action: 'relabel', at: 20, user: 'ana@lab.org', imageId: 'img_gone', from: 'Tipo 1', to: 'Tipo 2' },
  ];
  await showProject(page, [analysis(4, 2, { audit })], 2);
  const table = page.locator('[data-table="per-image"]');
  const names = () => table.locator('tbody tr td:first-child').allInnerTexts();
  const total = table.getByRole('columnheader', { name: 'Total' });
  await total.getByRole('button').click();
  await expect(total).toHaveAttribute('aria-sort', 'descending');
  expect(await names()).toEqual(['foto 4.png', 'foto 3.png', 'foto 2.png', 'foto 1.png']);
  await total.getByRole('button').click();
  await expect(total).toHaveAttribute('aria-sort', 'none');
  expect(await names()).toEqual(['foto 1.png', 'foto 2.png', 'foto 3.png', 'foto 4.png']);

  await page.getByText('Detalles técnicos').click();
  const log = page.locator('[data-table="audit"]');
  await expect(log.locator('tbody tr')).toHaveCount(2);
  const removed = log.locator('tbody tr').first();
  await expect(removed).toContainText('imagen eliminada');
  await expect(removed).not.toHaveClass(/clickable/);
  await log.locator('tbody tr').nth(1).click();
  // The entry of an image still there opens it in the analysis tab.
  await expect(page.getByRole('navigation', { name: 'Navegación principal' }).getByRole('button', { name: TAB_NAMES.analysis })).toHaveAttribute(
    'aria-current',
    'page',
  );
  await expect(page.getByRole('toolbar', { name: 'Herramientas del editor' })).toBeVisible();
});

test('hand counts can only be asked for while done images lack a complete one', async ({ page }) => {
  const counted = analysis(2, 1);
  counted.images = counted.images.map((im) => ({ ...im, reference: { marks: [], complete: true } }));
  await showProject(page, [counted], 1);
  const accuracy = page.getByRole('region', { name: 'Precisión de la IA' });
  await expect(accuracy.getByRole('button', { name: 'Contar más' })).toBeDisabled();
  // Two references complete without a single mark: every AI cell on them is invented, and said so.
  await expect(
    accuracy.getByText(/2 imágenes están marcadas completas sin ninguna marca: 3 detecciones de la IA cuentan como inventadas/),
  ).toBeVisible();
});
