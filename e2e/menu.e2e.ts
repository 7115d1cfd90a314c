import { expect, seedStorage, SIGNED_IN, test } from './fixtures';
import { getState, openProjectShell, waitForStore } from './store';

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
    await page.getByRole('menu', { name: 'Vireta' }).getByRole('menuitem', { name: /Configuración…/ }).click();
    await expect(page.getByRole('menu')).toHaveCount(0);
    await expect.poll(() => getState(page, 'view')).toEqual({ kind: 'settings', from: 'project' });

    await bar.getByRole('menuitem', { name: 'Ir', exact: true }).click();
    await page.getByRole('menuitemcheckbox', { name: /Resultados/ }).click();
    await expect.poll(() => getState(page, 'view')).toEqual({ kind: 'project', tab: 'results' });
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

  test('screenshots of an open menu in both themes', async ({ page }) => {
    await page.evaluate(() => document.fonts.ready);
    await page.getByRole('menuitem', { name: 'Ver' }).click();
    await page.getByRole('menuitemcheckbox', { name: /Contraer barra lateral/ }).hover();
    await page.screenshot({ path: '/tmp/vireta-menu-dark.png' });
    await page.keyboard.press('Escape');
    await page.evaluate(() => (window as any).__viretaStore.getState().setSettings({ theme: 'light' }));
    await expect(page.locator('html')).toHaveAttribute('data-theme', 'light');
    await page.getByRole('menuitem', { name: 'Archivo' }).click();
    await page.getByRole('menuitem', { name: /Guardar/ }).hover();
    await page.screenshot({ path: '/tmp/vireta-menu-light.png' });
  });
});
