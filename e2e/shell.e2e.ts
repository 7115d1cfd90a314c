import { expect, seedStorage, SIGNED_IN, test } from './fixtures';
import { getState, openProjectShell, saveCount, setState, waitForStore } from './store';

const FOLDER = { 'vireta.settings': {} };

test.describe('root', () => {
  test('shows nothing of the project shell without a user, and the sidebar once a project is open', async ({ app, page }) => {
    await seedStorage(page, FOLDER);
    await page.goto(app.url);
    await waitForStore(page);
    await expect(page).toHaveTitle('Vireta');
    expect(await page.getAttribute('html', 'lang')).toBe('es');
    await expect(page.getByRole('navigation', { name: 'Navegación principal' })).toHaveCount(0);

    await setState(page, { user: SIGNED_IN['vireta.session'] });
    await openProjectShell(page, 'prompt');
    const nav = page.getByRole('navigation', { name: 'Navegación principal' });
    await expect(nav).toBeVisible();
    await expect(nav.getByText('PASOS')).toBeVisible();
    await expect(nav.getByRole('button', { name: 'Prompt' })).toHaveAttribute('aria-current', 'page');
    await expect(page.getByRole('button', { name: 'Cambiar de proyecto' })).toContainText('Conteo de linfocitos');

    // Without an open project the root falls back to the projects list.
    await setState(page, { project: null });
    await expect(page.getByRole('heading', { name: 'Proyectos' })).toBeVisible();
    await expect(nav.getByText('PASOS')).toHaveCount(0);
  });

  test('the light theme paints a white page and the dark one is the default', async ({ app, page }) => {
    await seedStorage(page, FOLDER);
    await page.goto(app.url);
    await waitForStore(page);
    const bg = () => page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue('--bg').trim());
    expect(await page.getAttribute('html', 'data-theme')).toBe('dark');
    expect(await bg()).toBe('#161616');
    await page.evaluate(() =>
      (window as any).__viretaStore.getState().setSettings({ theme: 'light' }),
    );
    await expect(page.locator('html')).toHaveAttribute('data-theme', 'light');
    expect(await bg()).toBe('#fff');
    expect(await page.evaluate(() => getComputedStyle(document.body).backgroundColor)).toBe('rgb(255, 255, 255)');
  });

  test('the system theme follows the colour scheme at once', async ({ app, page }) => {
    await page.emulateMedia({ colorScheme: 'dark' });
    await seedStorage(page, { 'vireta.settings': { ...FOLDER['vireta.settings'], theme: 'system' } });
    await page.goto(app.url);
    await waitForStore(page);
    await expect(page.locator('html')).toHaveAttribute('data-theme', 'dark');
    await page.emulateMedia({ colorScheme: 'light' });
    await expect(page.locator('html')).toHaveAttribute('data-theme', 'light');
    await page.emulateMedia({ colorScheme: 'dark' });
    await expect(page.locator('html')).toHaveAttribute('data-theme', 'dark');
  });
});

test.describe('toasts', () => {
  test('show, run their action and close', async ({ app, page }) => {
    await seedStorage(page, FOLDER);
    await page.goto(app.url);
    await waitForStore(page);
    await page.evaluate(() => {
      const store = (window as any).__viretaStore.getState();
      store.toast('Proyecto guardado', 'ok');
      store.toast('Etiqueta eliminada', 'info', { label: 'Deshacer', run: () => ((window as any).__undone = true) });
    });
    const toasts = page.getByRole('status');
    await expect(toasts).toHaveCount(2);
    await expect(toasts.first()).toContainText('Proyecto guardado');
    await toasts.nth(1).getByRole('button', { name: 'Deshacer' }).click();
    await expect(toasts).toHaveCount(1);
    expect(await page.evaluate(() => (window as any).__undone)).toBe(true);
    await toasts.first().getByRole('button', { name: 'Cerrar' }).click();
    await expect(toasts).toHaveCount(0);
  });
});

test.describe('window keys', () => {
  test.beforeEach(async ({ app, page }) => {
    await seedStorage(page, { ...FOLDER, ...SIGNED_IN });
    await page.goto(app.url);
    await waitForStore(page);
    await openProjectShell(page, 'training');
    await page.evaluate(() => {
      const input = document.createElement('input');
      input.id = 'e2e-field';
      document.querySelector('main')!.prepend(input);
      (window as any).__prevented = [];
      window.addEventListener('keydown', (e) => {
        if (e.key !== 'Control') (window as any).__prevented.push(`${e.key}:${e.defaultPrevented}`);
      });
    });
  });

  test('Ctrl+3 outside a text field goes to the analysis view', async ({ page }) => {
    await page.locator('body').click({ position: { x: 600, y: 400 } });
    await page.keyboard.press('Control+3');
    expect(await getState(page, 'view')).toEqual({ kind: 'project', tab: 'analysis' });
    await page.keyboard.press('Control+6');
    expect(await getState(page, 'view')).toEqual({ kind: 'project', tab: 'context' });
  });

  test('Ctrl+3 inside a text field does nothing; Ctrl+S there saves', async ({ page }) => {
    await page.locator('#e2e-field').focus();
    await page.keyboard.press('Control+3');
    expect(await getState(page, 'view')).toEqual({ kind: 'project', tab: 'training' });
    await page.keyboard.press('Control+s');
    expect(await saveCount(page)).toBe(1);
    expect(await page.evaluate(() => (window as any).__prevented)).toEqual(['3:false', 's:true']);
  });

  test('Ctrl+B collapses the sidebar and the choice survives a reload', async ({ page }) => {
    const nav = page.getByRole('navigation', { name: 'Navegación principal' });
    await expect(nav).toHaveCSS('width', '204px');
    await page.locator('body').click({ position: { x: 600, y: 400 } });
    await page.keyboard.press('Control+b');
    await expect(nav).toHaveCSS('width', '56px');
    await page.reload();
    await waitForStore(page);
    expect((await getState<{ sidebarCollapsed?: boolean }>(page, 'settings')).sidebarCollapsed).toBe(true);
    await openProjectShell(page, 'training');
    await expect(nav).toHaveCSS('width', '56px');
  });
});

test('screenshots of the empty project shell in both themes', async ({ app, page }) => {
  await seedStorage(page, { ...FOLDER, ...SIGNED_IN });
  await page.goto(app.url);
  await waitForStore(page);
  await openProjectShell(page, 'prompt');
  await setState(page, { keyStatus: { gemini: 'missing', openai: 'valid', anthropic: 'missing' } });
  await page.evaluate(() => document.fonts.ready);
  await page.screenshot({ path: '/tmp/vireta-shell-dark.png' });
  await page.evaluate(() => (window as any).__viretaStore.getState().setSettings({ theme: 'light' }));
  await expect(page.locator('html')).toHaveAttribute('data-theme', 'light');
  await page.screenshot({ path: '/tmp/vireta-shell-light.png' });
});
