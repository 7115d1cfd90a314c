// Steps every screen test shares: reaching the settings through the menu bar, and
// pictures kept beside the run's results for a person to look at.

import type { Page, TestInfo } from '@playwright/test';
import { expect } from '@playwright/test';

/** Opens the settings screen from the menu bar, as a user does. */
export async function openSettingsFromMenu(page: Page): Promise<void> {
  await page.getByRole('menubar', { name: 'Menú de la aplicación' }).getByRole('menuitem', { name: 'Vireta', exact: true }).click();
  await page
    .getByRole('menu', { name: 'Vireta' })
    .getByRole('menuitem', { name: /Configuración…/ })
    .click();
  await expect(page.getByRole('heading', { name: 'Configuración' })).toBeVisible();
}

/** Chooses a theme from the menu bar's "Ver" menu. */
export async function chooseThemeFromMenu(page: Page, name: 'Oscuro' | 'Claro' | 'Según el sistema'): Promise<void> {
  await page.getByRole('menubar', { name: 'Menú de la aplicación' }).getByRole('menuitem', { name: 'Ver', exact: true }).click();
  await page.getByRole('menuitemcheckbox', { name: new RegExp(`^${name}`) }).click();
  await expect(page.getByRole('menu')).toHaveCount(0);
}

/** Saves a picture of the page in this test's own results folder and attaches it to the report. */
export async function keepScreenshot(page: Page, info: TestInfo, name: string): Promise<void> {
  const path = info.outputPath(name);
  await page.screenshot({ path });
  await info.attach(name, { path, contentType: 'image/png' });
}

/** The computed value of a CSS property of the first element the locator finds. */
export async function cssOf(page: Page, selector: string, property: string): Promise<string> {
  return page
    .locator(selector)
    .first()
    .evaluate((e, p) => getComputedStyle(e).getPropertyValue(p), property);
}

export type ProviderProduct = 'Gemini' | 'ChatGPT' | 'Claude';

const PROVIDER_NAMES: Record<ProviderProduct, string> = { Gemini: 'Google Gemini', ChatGPT: 'OpenAI', Claude: 'Anthropic' };

/** Switches the open project's AI with the picker at the top of the project screens; nothing when it is that one already. */
export async function chooseProvider(page: Page, product: ProviderProduct): Promise<void> {
  const trigger = page.getByTitle(/ · tocá para cambiar$/);
  if ((await trigger.getAttribute('title'))?.startsWith(`${PROVIDER_NAMES[product]} · `)) return;
  await trigger.click();
  await page.getByRole('menuitem', { name: new RegExp(`^${product} · `) }).click();
  await expect(trigger).toHaveAttribute('title', new RegExp(`^${PROVIDER_NAMES[product]} · `));
}
