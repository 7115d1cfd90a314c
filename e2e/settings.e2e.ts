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
