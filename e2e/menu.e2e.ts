import type { Locator } from '@playwright/test';
import { expect, seedStorage, SIGNED_IN, test } from './fixtures';
import { chooseThemeFromMenu, keepScreenshot } from './screens';
import { cellsIn, openSeededProject, seedAnalysedProject, VIVA } from './chamberSeed';
import { openProjectShell, TAB_NAMES, waitForStore } from './store';

const FOLDER = { 'vireta.settings': {} };

test.describe('menu bar', () => {
  test.beforeEach(async ({ app, page }) => {
    await seedStorage(page, { ...FOLDER, ...SIGNED_IN });
    await page.goto(app.url);
    await waitForStore(page);
    await openProjectShell(page, 'prompt');
  });

  test('a menu entry goes to the settings and back to a project tab', async ({ page }) => {
    const bar = page.getByRole('menubar', { name: 'Menú de la aplicación' });
    await bar.getByRole('menuitem', { name: 'Vireta', exact: true }).click();
    await page
      .getByRole('menu', { name: 'Vireta' })
      .getByRole('menuitem', { name: /Configuración…/ })
      .click();
    await expect(page.getByRole('menu')).toHaveCount(0);
    await expect(page.getByRole('heading', { name: 'Configuración' })).toBeVisible();

    await bar.getByRole('menuitem', { name: 'Ir', exact: true }).click();
    await page.getByRole('menuitemcheckbox', { name: /Resultados/ }).click();
    await expect(page.getByRole('heading', { name: 'Configuración' })).toHaveCount(0);
    await expect(page.getByRole('navigation', { name: 'Navegación principal' }).getByRole('button', { name: TAB_NAMES.results })).toHaveAttribute(
      'aria-current',
      'page',
    );
  });

  test('the keyboard walks the menus and opens the about dialog with the version', async ({ page }) => {
    await page.locator('body').click({ position: { x: 600, y: 400 } });
    await page.keyboard.press('F10');
    await expect(page.getByRole('menu', { name: 'Vireta' })).toBeVisible();
    await page.keyboard.press('ArrowLeft');
    const help = page.getByRole('menu', { name: 'Ayuda' });
    await expect(help).toBeVisible();
    await help.getByRole('menuitem', { name: 'Acerca de Vireta' }).click();
    const about = page.getByRole('dialog');
    await expect(about.getByRole('heading', { name: 'Acerca de Vireta' })).toBeVisible();
    await expect(about.getByText('Versión 0.3.0')).toBeVisible();
    await page.keyboard.press('Escape');
    await expect(about).toHaveCount(0);
  });

  test('"Donar…" opens the donation dialog at 50', async ({ page }) => {
    await page.getByRole('menuitem', { name: 'Ayuda' }).click();
    await page.getByRole('menuitem', { name: 'Donar…' }).click();
    const dialog = page.getByRole('dialog');
    await expect(dialog.getByRole('heading', { name: 'Apoyar Vireta' })).toBeVisible();
    await expect(dialog.getByRole('group', { name: 'Monto mensual' }).getByRole('button', { pressed: true })).toHaveText(/50/);
    await dialog.getByRole('button', { name: 'Cancelar' }).click();
    await expect(dialog).toHaveCount(0);
  });

  test('an open menu in both themes: below its title, the hovered entry lit, kept as pictures', async ({ page }, info) => {
    await page.evaluate(() => document.fonts.ready);
    const background = (l: Locator) => l.evaluate((e) => getComputedStyle(e).backgroundColor);

    /** Opens a menu, hovers an entry and checks where the menu sits and that the entry stands out. */
    const openAndHover = async (title: string, entry: Locator) => {
      const item = page.getByRole('menubar', { name: 'Menú de la aplicación' }).getByRole('menuitem', { name: title, exact: true });
      await item.click();
      const menu = page.getByRole('menu', { name: title });
      await expect(menu).toBeVisible();
      await entry.hover();
      const t = (await item.boundingBox())!;
      const m = (await menu.boundingBox())!;
      expect(m.y).toBeGreaterThanOrEqual(t.y + t.height - 1);
      expect(m.x).toBeCloseTo(t.x, -1);
      expect(m.x + m.width).toBeLessThanOrEqual(1280);
      // The hovered entry is painted, in a colour of its own against the menu's.
      const panel = await background(menu);
      await expect.poll(() => background(entry)).not.toMatch(/^rgba\(0, 0, 0, 0\)$/);
      const lit = await background(entry);
      expect(lit).not.toBe(panel);
      return { menu, lit };
    };

    const dark = await openAndHover('Ver', page.getByRole('menuitemcheckbox', { name: /Contraer barra lateral/ }));
    await keepScreenshot(page, info, 'menu-dark.png');
    await page.keyboard.press('Escape');
    await expect(dark.menu).toHaveCount(0);

    await chooseThemeFromMenu(page, 'Claro');
    await expect(page.locator('html')).toHaveAttribute('data-theme', 'light');
    const light = await openAndHover('Archivo', page.getByRole('menuitem', { name: /Guardar/ }));
    expect(light.lit).not.toBe(dark.lit);
    await keepScreenshot(page, info, 'menu-light.png');
  });
});

test('the Editar, Ver and Imagen entries act on the picture in the editor', async ({ app, page }) => {
  // Wide enough for the editor's toolbar to carry the calibration badge, which "Calibración…" opens.
  await page.setViewportSize({ width: 1700, height: 1000 });
  await openSeededProject(page, app.url, 'Menús', (root) =>
    seedAnalysedProject(page, root, 'p_00000000000000e9', 'Menús', [
      { name: 'Lote', images: [{ name: 'campo.png', cells: cellsIn({ x: 100, y: 100, size: 300 }, 6, VIVA.id) }] },
    ]),
  );
  await page.locator('[data-image-id]').first().click();
  const live = page.locator('[data-live-count]');
  await expect(live).toHaveText('6');
  const bar = page.getByRole('menubar', { name: 'Menú de la aplicación' });
  const choose = async (menu: 'Editar' | 'Ver' | 'Imagen', entry: RegExp) => {
    await bar.getByRole('menuitem', { name: menu, exact: true }).click();
    await page.getByRole('menu', { name: menu }).locator('[role="menuitem"], [role="menuitemcheckbox"]').filter({ hasText: entry }).click();
    await expect(page.getByRole('menu')).toHaveCount(0);
  };

  // Editar: delete, undo and redo the deletion, then copy a mark and paste it.
  await page.getByRole('option').first().click();
  await choose('Editar', /^Borrar selección/);
  await expect(live).toHaveText('5');
  await choose('Editar', /^Deshacer/);
  await expect(live).toHaveText('6');
  await choose('Editar', /^Rehacer/);
  await expect(live).toHaveText('5');
  await choose('Editar', /^Deshacer/);
  await expect(live).toHaveText('6');
  await page.getByRole('option').first().click();
  await choose('Editar', /^Copiar marcas/);
  await choose('Editar', /^Pegar marcas/);
  await expect(live).toHaveText('7');
  await page.keyboard.press('Escape');

  // Ver: closer, fitted again, farther, and the whole screen.
  const zoom = async () => Number((await page.locator('.ic-zoom').innerText()).replace(/\D/g, ''));
  const fitted = await zoom();
  await choose('Ver', /^Acercar/);
  await expect.poll(zoom).toBeGreaterThan(fitted);
  await choose('Ver', /^Ajustar imagen a la ventana/);
  await expect.poll(zoom).toBe(fitted);
  await choose('Ver', /^Alejar/);
  await expect.poll(zoom).toBeLessThan(fitted);
  await choose('Ver', /^Pantalla completa de la imagen/);
  await expect(page.locator('.ic-root.ic-full')).toBeVisible();
  await page.keyboard.press('Escape');
  await expect(page.locator('.ic-root.ic-full')).toHaveCount(0);

  // Imagen: each entry opens its panel, dialog or mode.
  await choose('Imagen', /^Ajustes de imagen/);
  const adjust = page.getByRole('dialog', { name: 'Ajustes de imagen' });
  await expect(adjust).toBeVisible();
  await page.keyboard.press('Escape');
  await expect(adjust).toHaveCount(0);
  await choose('Imagen', /^Calibración/);
  const calibration = page.getByRole('dialog', { name: 'Calibración' });
  await expect(calibration).toBeVisible();
  // The picture's single keys wait while a dialog is open.
  await calibration.getByRole('heading', { name: 'Calibración' }).click();
  for (const key of ['b', 'p', 'n', 'm', 'f']) await page.keyboard.press(key);
  await expect(adjust).toHaveCount(0);
  await expect(page.getByRole('dialog', { name: 'Contador rápido' })).toHaveCount(0);
  await expect(page.locator('.hc-panel')).toHaveCount(0);
  await expect(page.getByTitle(/^Conteo de referencia: marcá a mano/)).toHaveAttribute('aria-pressed', 'false');
  await expect(page.locator('.ic-root.ic-full')).toHaveCount(0);
  await calibration.getByRole('button', { name: 'Cerrar' }).first().click();
  await expect(calibration).toHaveCount(0);
  await choose('Imagen', /^Cámara de Neubauer/);
  await expect(page.locator('.hc-panel')).toBeVisible();
  await choose('Imagen', /^Cámara de Neubauer/);
  await expect(page.locator('.hc-panel')).toHaveCount(0);
  const reference = page.getByTitle(/^Conteo de referencia: marcá a mano/);
  await choose('Imagen', /^Conteo de referencia/);
  await expect(reference).toHaveAttribute('aria-pressed', 'true');
  await choose('Imagen', /^Conteo de referencia/);
  await expect(reference).toHaveAttribute('aria-pressed', 'false');
  await choose('Imagen', /^Contador rápido/);
  const setup = page.getByRole('dialog', { name: 'Contador rápido' });
  await expect(setup).toBeVisible();
  await setup.getByRole('button', { name: 'Empezar a contar' }).click();
  await expect(page.locator('.qc-hud')).toBeVisible();
  await page.keyboard.press('Escape');
  await expect(page.locator('.qc-hud')).toHaveCount(0);
});
