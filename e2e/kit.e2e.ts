import type { Page } from '@playwright/test';
import { expect, seedStorage, test } from './fixtures';
import { waitForStore } from './store';

async function mount(page: Page, url: string, fixture: string): Promise<void> {
  await seedStorage(page, { 'vireta.settings': {} });
  await page.goto(url);
  await waitForStore(page);
  await page.evaluate((name) => window.__viretaMountFixture(name), fixture);
}

test('stacked dialogs close one per Escape and leave the menu behind them open', async ({ app, page }) => {
  await mount(page, app.url, 'stackedModals');
  const dialogs = page.getByRole('dialog');
  await expect(dialogs).toHaveCount(0);
  // A real click on the trigger opens its menu, and the fixture stacks two dialogs over it.
  await page.locator('#behind-trigger').click();
  await expect(dialogs).toHaveCount(2);
  await expect(page.getByRole('menu')).toBeVisible();

  await page.keyboard.press('Escape');
  await expect(dialogs).toHaveCount(1);
  await expect(dialogs).toContainText('Diálogo de fondo');
  await expect(page.getByRole('menu')).toBeVisible();

  await page.keyboard.press('Escape');
  await expect(dialogs).toHaveCount(0);
  await expect(page.getByRole('menu')).toBeVisible();

  await page.keyboard.press('Escape');
  await expect(page.getByRole('menu')).toHaveCount(0);
});

test('a menu opened near the bottom edge opens upward, inside the window', async ({ app, page }) => {
  await mount(page, app.url, 'bottomMenu');
  const trigger = page.locator('#bottom-trigger');
  await trigger.click();
  const menu = page.getByRole('menu');
  await expect(menu).toBeVisible();
  const t = (await trigger.boundingBox())!;
  const m = (await menu.boundingBox())!;
  expect(m.y + m.height).toBeCloseTo(t.y - 4, 0);
  expect(m.y).toBeGreaterThan(8);
  expect(m.x).toBeCloseTo(t.x, 0);
  expect(m.width).toBeGreaterThanOrEqual(200);

  await page.mouse.click(5, 5);
  await expect(menu).toHaveCount(0);
});
