// The blind reference count in the image editor, in Chromium against serve mode: the mode
// keeps the editor's tools, its banner reads in the light theme over the dark canvas, the
// full-screen panels count the hand marks and never the AI's, and M leaves the mode after
// the completion box was ticked.

import type { Locator, Page } from '@playwright/test';
import { cellsIn, openSeededProject, seedAnalysedProject, VIVA } from './chamberSeed';
import { fittedPictureRect, onPicture } from './correctionFlow';
import { expect, test } from './fixtures';
import { chooseThemeFromMenu } from './screens';

test.use({ viewport: { width: 1440, height: 900 } });

const CELLS = cellsIn({ x: 200, y: 100, size: 400 }, 9, VIVA.id);

/** WCAG contrast of an element's text colour against its own (opaque) background colour. */
async function contrast(box: Locator): Promise<{ ratio: number; alpha: number }> {
  return box.evaluate((el) => {
    const style = getComputedStyle(el);
    const parse = (c: string) => (c.match(/[\d.]+/g) ?? []).map(Number);
    const lum = ([r, g, b]: number[]) => {
      const f = (v: number) => ((v /= 255) <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4);
      return 0.2126 * f(r) + 0.7152 * f(g) + 0.0722 * f(b);
    };
    const bg = parse(style.backgroundColor);
    const [a, b] = [lum(parse(style.color)), lum(bg)].sort((x, y) => y - x);
    return { ratio: (a + 0.05) / (b + 0.05), alpha: bg.length > 3 ? bg[3] : 1 };
  });
}

const hudRows = (page: Page) => page.locator('.qc-hud .qc-row');

test('reference mode: the editor tools stay, the banner reads in the light theme, the panels count hand marks only, M leaves', async ({
  app,
  page,
}) => {
  await openSeededProject(page, app.url, 'Referencia', (root) =>
    seedAnalysedProject(page, root, 'p_00000000000000e1', 'Referencia', [{ name: 'Lote', images: [{ name: 'campo.png', cells: CELLS }] }]),
  );
  await chooseThemeFromMenu(page, 'Claro');
  await expect(page.locator('html')).toHaveAttribute('data-theme', 'light');
  await page.locator('[data-image-id]').first().click();
  await expect(page.locator('[data-live-count]')).toHaveText('9');

  await page.keyboard.press('m');
  const reference = page.getByTitle('Conteo de referencia: marcá a mano todas las células sin ver la IA, para medir su precisión (M)');
  await expect(reference).toHaveAttribute('aria-pressed', 'true');
  const toolbar = page.getByRole('toolbar', { name: 'Herramientas del editor' });
  await expect(toolbar.getByTitle(/^Contador rápido: elegís hasta 4 estados/)).toBeEnabled();
  await expect(toolbar.getByTitle(/^Cámara de Neubauer/)).toBeVisible();
  await expect(toolbar.getByTitle(/^Calibración|^Sin calibrar/)).toBeVisible();

  const banner = page.getByRole('status').filter({ hasText: 'Conteo de referencia.' });
  await expect(banner).toContainText('Contá todas las células sin ver la IA: sus detecciones están ocultas.');
  const above = await contrast(banner);
  expect(above.alpha).toBe(1);
  expect(above.ratio).toBeGreaterThan(4.5);

  // The quick counter with its setup; two clicks give two marks, and the panel says 2, not 9.
  await page.keyboard.press('p');
  await page.getByRole('dialog', { name: 'Contador rápido' }).getByRole('button', { name: 'Empezar a contar' }).click();
  await fittedPictureRect(page);
  for (const c of CELLS.slice(0, 2)) {
    const at = await onPicture(page, c.x / 800, c.y / 600);
    await page.mouse.click(at.x, at.y);
  }
  await expect(page.locator('.qc-hud-head')).toHaveText('Contador rápido2');
  await expect(hudRows(page).filter({ hasText: VIVA.name }).locator('.qc-row-count')).toHaveText('2');
  const floating = await contrast(page.locator('.ed-full-banner').getByRole('status'));
  expect(floating.ratio).toBeGreaterThan(4.5);
  await page.keyboard.press('Escape');

  // Full screen without the counter: the reference count's panel.
  await page.keyboard.press('f');
  await expect(page.locator('.qc-hud-head')).toHaveText('Conteo de referencia2');
  await page.keyboard.press('f');
  await expect(page.locator('.qc-hud')).toHaveCount(0);

  const panel = page.getByRole('complementary', { name: 'Conteo de referencia' });
  await panel.getByRole('checkbox', { name: /Marqué todas las células de esta imagen/ }).check();
  await expect(panel.getByRole('checkbox')).toBeFocused();
  await page.keyboard.press('m');
  await expect(reference).toHaveAttribute('aria-pressed', 'false');
  await expect(page.locator('[data-live-count]')).toHaveText('9');
});
