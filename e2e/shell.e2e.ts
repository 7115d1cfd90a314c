import type { Page } from '@playwright/test';
import { expect, seedStorage, SIGNED_IN, test, type ServedApp } from './fixtures';
import { chooseThemeFromMenu, cssOf, keepScreenshot } from './screens';
import { fill } from './signinSteps';
import { openFromProjectsScreen, openProjectShell, projectsDir, readProjectFile, TAB_NAMES, waitForStore, type ProjectTab } from './store';
import { seedTrainingProject } from './trainingFixtures';

const FOLDER = { 'vireta.settings': {} };
const DARK_PAGE = 'rgb(22, 22, 22)';
const LIGHT_PAGE = 'rgb(255, 255, 255)';

async function start(page: Page, app: ServedApp, entries: Record<string, unknown> = { ...FOLDER, ...SIGNED_IN }): Promise<void> {
  await seedStorage(page, entries);
  await page.goto(app.url);
  await waitForStore(page);
}

const nav = (page: Page) => page.getByRole('navigation', { name: 'Navegación principal' });
const tabItem = (page: Page, tab: ProjectTab) => nav(page).getByRole('button', { name: TAB_NAMES[tab] });

test.describe('root', () => {
  test('shows nothing of the project shell without a user, and the sidebar once a project is open', async ({ app, page }) => {
    await start(page, app, FOLDER);
    await expect(page).toHaveTitle('Vireta');
    expect(await page.getAttribute('html', 'lang')).toBe('es');
    await expect(page.getByRole('heading', { name: 'Iniciar sesión' })).toBeVisible();
    await expect(nav(page)).toHaveCount(0);

    // A local profile made on the sign-in screen.
    await page.getByRole('button', { name: 'Crear perfil' }).click();
    await fill(page, { Nombre: 'Ana Pérez', Email: 'ana@lab.org', Contraseña: 'correcta-1', 'Repetir contraseña': 'correcta-1' });
    await page.getByRole('button', { name: 'Crear perfil' }).click();
    await expect(page.getByRole('heading', { name: 'Proyectos' })).toBeVisible();

    await openProjectShell(page, 'prompt');
    await expect(nav(page)).toBeVisible();
    await expect(nav(page).getByText('PASOS')).toBeVisible();
    await expect(tabItem(page, 'prompt')).toHaveAttribute('aria-current', 'page');
    await expect(page.getByRole('button', { name: 'Cambiar de proyecto' })).toContainText('Conteo de linfocitos');

    // Back to the list from the project switcher: no project steps remain.
    await page.getByRole('button', { name: 'Cambiar de proyecto' }).click();
    await page.getByRole('menuitem', { name: 'Todos los proyectos' }).click();
    await expect(page.getByRole('heading', { name: 'Proyectos' })).toBeVisible();
    await expect(nav(page).getByText('PASOS')).toHaveCount(0);
  });

  test('the light theme paints a white page and the dark one is the default', async ({ app, page }) => {
    await start(page, app);
    const bg = () => page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue('--bg').trim());
    expect(await page.getAttribute('html', 'data-theme')).toBe('dark');
    expect(await bg()).toBe('#161616');
    expect(await cssOf(page, 'body', 'background-color')).toBe(DARK_PAGE);
    await chooseThemeFromMenu(page, 'Claro');
    await expect(page.locator('html')).toHaveAttribute('data-theme', 'light');
    expect(await bg()).toBe('#fff');
    expect(await cssOf(page, 'body', 'background-color')).toBe(LIGHT_PAGE);
    // The choice is the user's setting, kept for the next start.
    expect(await page.evaluate(() => JSON.parse(localStorage.getItem('vireta.settings') ?? '{}').theme)).toBe('light');
  });

  test('the system theme follows the colour scheme at once', async ({ app, page }) => {
    await page.emulateMedia({ colorScheme: 'dark' });
    await start(page, app, { 'vireta.settings': { ...FOLDER['vireta.settings'], theme: 'system' } });
    await expect(page.locator('html')).toHaveAttribute('data-theme', 'dark');
    await page.emulateMedia({ colorScheme: 'light' });
    await expect(page.locator('html')).toHaveAttribute('data-theme', 'light');
    await page.emulateMedia({ colorScheme: 'dark' });
    await expect(page.locator('html')).toHaveAttribute('data-theme', 'dark');
  });
});

test.describe('toasts', () => {
  test('show, run their action and close', async ({ app, page }) => {
    await start(page, app);
    const id = 'p_00000000000000ab';
    await seedTrainingProject(page, await projectsDir(page), id, [
      { id: 'm_a', shape: 'ellipse', x: 0.2, y: 0.2, w: 0.1, h: 0.1, labelId: 'l_viva' },
      { id: 'm_b', shape: 'rect', x: 0.6, y: 0.5, w: 0.1, h: 0.1, labelId: 'l_muerta' },
    ]);
    await openFromProjectsScreen(page, { id, name: 'Gestos del lienzo' });
    await page.getByRole('tab', { name: /Ejemplos/ }).click();
    const tiles = page.locator('.tr-tile');
    await expect(tiles).toHaveCount(2);

    // Two deletions, two toasts; each offers to undo its own.
    for (const section of [0, 1]) {
      const tile = page.locator('.tr-section').nth(section).locator('.tr-tile').first();
      await tile.hover();
      await tile.getByRole('button', { name: 'Eliminar ejemplo' }).click();
    }
    await expect(tiles).toHaveCount(0);
    const toasts = page.getByRole('status').filter({ hasText: 'Ejemplo eliminado' });
    await expect(toasts).toHaveCount(2);
    await toasts.nth(1).getByRole('button', { name: 'Deshacer' }).click();
    await expect(toasts).toHaveCount(1);
    await expect(tiles).toHaveCount(1);
    await expect(page.locator('.tr-section').nth(1).locator('.tr-tile')).toHaveCount(1);
    await toasts.first().getByRole('button', { name: 'Cerrar' }).click();
    await expect(toasts).toHaveCount(0);
    await expect(tiles).toHaveCount(1);
  });
});

test.describe('window keys', () => {
  const prevented = (page: Page) => page.evaluate(() => (window as unknown as { __prevented: string[] }).__prevented);
  const recordKeys = (page: Page) =>
    page.evaluate(() => {
      const w = window as unknown as { __prevented: string[] };
      w.__prevented = [];
      window.addEventListener('keydown', (e) => {
        if (e.key !== 'Control') w.__prevented.push(`${e.key}:${e.defaultPrevented}`);
      });
    });

  test('Ctrl+3 outside a text field goes to the analysis view', async ({ app, page }) => {
    await start(page, app);
    await openProjectShell(page, 'training');
    await page.locator('body').click({ position: { x: 600, y: 400 } });
    await page.keyboard.press('Control+3');
    await expect(tabItem(page, 'analysis')).toHaveAttribute('aria-current', 'page');
    await page.keyboard.press('Control+6');
    await expect(tabItem(page, 'context')).toHaveAttribute('aria-current', 'page');
  });

  test('Ctrl+3 inside a text field does nothing; Ctrl+S there writes the project file', async ({ app, page }) => {
    // The page's clock stands still from the edit on, so the autosave's timer cannot be
    // what writes the file: only Ctrl+S can.
    await page.clock.install();
    await start(page, app);
    const file = await openProjectShell(page, 'context');
    const writes: string[] = [];
    page.on('request', (r) => void (new URL(r.url()).pathname === '/__ipc/write_project' && writes.push(r.url())));
    await page.clock.pauseAt(Date.now() + 60_000);

    const notes = page.getByLabel('Notas del equipo');
    await notes.click();
    await page.keyboard.type('Las células en mitosis cuentan como Viva');
    await recordKeys(page);
    await page.keyboard.press('Control+3');
    await expect(tabItem(page, 'context')).toHaveAttribute('aria-current', 'page');
    await expect(notes).toBeFocused();
    expect((readProjectFile(file).context as { notes?: string } | undefined)?.notes).toBeUndefined();

    await page.keyboard.press('Control+s');
    await expect
      .poll(() => (readProjectFile(file).context as { notes?: string } | undefined)?.notes)
      .toBe('Las células en mitosis cuentan como Viva');
    expect(writes).toHaveLength(1);
    expect(await prevented(page)).toEqual(['3:false', 's:true']);
  });

  test('Ctrl+B collapses the sidebar and the choice survives a reload', async ({ app, page }) => {
    await start(page, app);
    await openProjectShell(page, 'training');
    await expect(nav(page)).toHaveCSS('width', '204px');
    await page.locator('body').click({ position: { x: 600, y: 400 } });
    await page.keyboard.press('Control+b');
    await expect(nav(page)).toHaveCSS('width', '56px');
    // Opening the project again starts from a reloaded page.
    await openProjectShell(page, 'training');
    await expect(nav(page)).toHaveCSS('width', '56px');
  });
});

test('the empty project shell in both themes: colours and layout, kept as pictures', async ({ app, page }, info) => {
  await start(page, app);
  await openProjectShell(page, 'prompt');
  await page.evaluate(() => document.fonts.ready);
  const layout = async () => {
    const side = (await nav(page).boundingBox())!;
    const main = (await page.locator('main').boundingBox())!;
    return { side, main };
  };

  const dark = await layout();
  expect(await cssOf(page, 'body', 'background-color')).toBe(DARK_PAGE);
  // The sidebar runs down the left edge to the bottom; the view fills the rest beside it.
  expect(dark.side.x).toBe(0);
  expect(dark.side.width).toBe(204);
  expect(dark.side.y + dark.side.height).toBe(800);
  expect(dark.main.x).toBeGreaterThanOrEqual(dark.side.width);
  expect(dark.main.x + dark.main.width).toBeLessThanOrEqual(1280);
  const darkText = await cssOf(page, 'body', 'color');
  await keepScreenshot(page, info, 'shell-dark.png');

  await chooseThemeFromMenu(page, 'Claro');
  await expect(page.locator('html')).toHaveAttribute('data-theme', 'light');
  expect(await cssOf(page, 'body', 'background-color')).toBe(LIGHT_PAGE);
  const lightText = await cssOf(page, 'body', 'color');
  expect(lightText).not.toBe(darkText);
  // The theme changes colours only.
  expect(await layout()).toEqual(dark);
  await keepScreenshot(page, info, 'shell-light.png');
});
