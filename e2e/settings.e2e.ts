// The settings screen against the real key store (a throwaway keyring) and the provider stand-in.

import { randomBytes } from 'node:crypto';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from '@playwright/test';
import { expect, seedStorage, SIGNED_IN } from './fixtures';
import { testWithStandin as test } from './standin';
import { setState, waitForStore } from './store';


// The keyring is shared by the whole run: one test at a time.
test.describe.configure({ mode: 'default' });

async function openSettings(page: Page, url: string): Promise<void> {
  await seedStorage(page, { 'vireta.settings': {}, ...SIGNED_IN });
  await page.goto(url);
  await waitForStore(page);
  await page.evaluate(async () => {
    const api = (window as any).__viretaKeys;
    for (const provider of ['gemini', 'openai', 'anthropic']) await api.remove(provider);
    await (window as any).__viretaStore.getState().refreshKeyStatus();
  });
  await setState(page, { view: { kind: 'settings' } });
  await expect(page.getByRole('heading', { name: 'Configuración' })).toBeVisible();
}

test('a key typed on the screen is saved, verified by the provider and removed', async ({ app, page, standin }) => {
  const key = `AIzaE2e${randomBytes(16).toString('hex')}`;
  await openSettings(page, app.url);
  await standin.setKeys({ gemini: key });
  await standin.setModels({ gemini: ['gemini-3.8-flash', 'gemini-2.5-pro'] });

  const card = page.getByRole('region', { name: 'Google Gemini' });
  await expect(card.getByText('Sin cargar')).toBeVisible();
  await card.getByLabel('Clave de API').fill(key);
  await card.getByRole('button', { name: 'Guardar' }).click();

  await expect(card.getByText('Válida')).toBeVisible();
  await expect(page.getByText('Clave de Google Gemini guardada y verificada')).toBeVisible();
  await expect(card.getByText('2 modelos disponibles con esta clave')).toBeVisible();
  await expect(card.getByRole('button', { name: 'Reemplazar' })).toBeVisible();
  const shown = await page.evaluate(() => document.documentElement.outerHTML + JSON.stringify(localStorage));
  expect(shown.includes(key)).toBe(false);
  const sent = await standin.log();
  expect(sent.map((r) => `${r.provider} ${r.method} ${r.path}`)).toEqual(['gemini GET /v1beta/models?pageSize=200']);

  await card.getByRole('button', { name: 'Quitar' }).click();
  await expect(card.getByText('Sin cargar')).toBeVisible();
  await expect(card.getByRole('button', { name: 'Guardar' })).toBeDisabled();
  expect(await page.evaluate(() => (window as any).__viretaKeys.has('gemini'))).toBe(false);
});

test('choosing a theme repaints the page', async ({ app, page }) => {
  // Tall enough for the whole screen in the pictures taken for review.
  await page.setViewportSize({ width: 1280, height: 2000 });
  await openSettings(page, app.url);
  const themes = page.getByRole('group', { name: 'Tema' });
  await expect(page.locator('html')).toHaveAttribute('data-theme', 'dark');
  await page.screenshot({ path: join(tmpdir(), 'vireta-settings-dark.png') });

  await themes.getByRole('button', { name: 'Claro' }).click();
  await expect(page.locator('html')).toHaveAttribute('data-theme', 'light');
  await expect(themes.getByRole('button', { name: 'Claro' })).toHaveAttribute('aria-pressed', 'true');
  expect(await page.evaluate(() => getComputedStyle(document.body).backgroundColor)).toBe('rgb(255, 255, 255)');
  await page.screenshot({ path: join(tmpdir(), 'vireta-settings-light.png') });

  await themes.getByRole('button', { name: 'Oscuro' }).click();
  await expect(page.locator('html')).toHaveAttribute('data-theme', 'dark');
  expect(await page.evaluate(() => JSON.parse(localStorage.getItem('vireta.settings') ?? '{}').theme)).toBe('dark');
});
