// The settings screen. Keys typed on it, for every provider, are in keys.e2e.ts.

import { expect, seedStorage, SIGNED_IN, test } from './fixtures';
import { cssOf, keepScreenshot, openSettingsFromMenu } from './screens';
import { waitForStore } from './store';

test('choosing a theme repaints the page and is kept', async ({ app, page }, info) => {
  // Tall enough for the whole screen in the pictures kept for review.
  await page.setViewportSize({ width: 1280, height: 2000 });
  await seedStorage(page, { 'vireta.settings': {}, ...SIGNED_IN });
  await page.goto(app.url);
  await waitForStore(page);
  await openSettingsFromMenu(page);
  const themes = page.getByRole('group', { name: 'Tema' });
  const card = page.getByRole('region', { name: 'Google Gemini' });
  await expect(page.locator('html')).toHaveAttribute('data-theme', 'dark');
  await expect(themes.getByRole('button', { name: 'Oscuro' })).toHaveAttribute('aria-pressed', 'true');
  expect(await cssOf(page, 'body', 'background-color')).toBe('rgb(22, 22, 22)');
  const darkCard = await card.evaluate((e) => getComputedStyle(e).backgroundColor);
  await keepScreenshot(page, info, 'settings-dark.png');

  await themes.getByRole('button', { name: 'Claro' }).click();
  await expect(page.locator('html')).toHaveAttribute('data-theme', 'light');
  await expect(themes.getByRole('button', { name: 'Claro' })).toHaveAttribute('aria-pressed', 'true');
  await expect(themes.getByRole('button', { name: 'Oscuro' })).toHaveAttribute('aria-pressed', 'false');
  expect(await cssOf(page, 'body', 'background-color')).toBe('rgb(255, 255, 255)');
  // The panels repaint with the page, not only its background.
  expect(await card.evaluate((e) => getComputedStyle(e).backgroundColor)).not.toBe(darkCard);
  await keepScreenshot(page, info, 'settings-light.png');

  await themes.getByRole('button', { name: 'Oscuro' }).click();
  await expect(page.locator('html')).toHaveAttribute('data-theme', 'dark');
  expect(await page.evaluate(() => JSON.parse(localStorage.getItem('vireta.settings') ?? '{}').theme)).toBe('dark');
});

test('a change made in one tab is kept by an older tab that changes something else, and every tab follows it', async ({ app, page, context }) => {
  await seedStorage(page, { 'vireta.settings': {}, ...SIGNED_IN });
  await page.goto(app.url);
  await waitForStore(page);
  // Opened before the first tab's change.
  const older = await context.newPage();
  await older.goto(app.url);
  await waitForStore(older);

  await openSettingsFromMenu(page);
  await page.getByLabel('Proveedor predeterminado').selectOption({ label: 'OpenAI' });
  const fold = older.getByRole('navigation', { name: 'Navegación principal' }).getByRole('button', { name: 'Contraer' });
  await fold.click();
  await expect(fold).toHaveAttribute('title', /^Expandir barra lateral/);
  await openSettingsFromMenu(older);
  await older.getByRole('group', { name: 'Tema' }).getByRole('button', { name: 'Claro' }).click();

  const fresh = await context.newPage();
  await fresh.goto(app.url);
  await waitForStore(fresh);
  await openSettingsFromMenu(fresh);
  for (const tab of [fresh, page, older]) {
    await expect(tab.getByLabel('Proveedor predeterminado')).toHaveValue('openai');
    await expect(tab.locator('html')).toHaveAttribute('data-theme', 'light');
    await expect(tab.getByRole('group', { name: 'Tema' }).getByRole('button', { name: 'Claro' })).toHaveAttribute('aria-pressed', 'true');
    await expect(tab.getByRole('navigation', { name: 'Navegación principal' }).getByRole('button', { name: 'Contraer' })).toHaveAttribute(
      'title',
      /^Expandir barra lateral/,
    );
  }
});
