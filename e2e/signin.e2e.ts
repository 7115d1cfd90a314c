import { spawn, type ChildProcess } from 'node:child_process';
import { resolve } from 'node:path';
import { createInterface } from 'node:readline';
import type { Page } from '@playwright/test';
import { expect, test } from './fixtures';
import { waitForStore } from './store';

const ACCOUNT_STANDIN = resolve(__dirname, '../testing/account/account_standin.py');

async function startAccountServer(): Promise<{ origin: string; child: ChildProcess; log: () => Promise<{ method: string; path: string; body: string }[]> }> {
  const child = spawn('python3', [ACCOUNT_STANDIN, '--port', '0'], { stdio: ['ignore', 'pipe', 'inherit'] });
  const port = await new Promise<string>((res, rej) => {
    const timer = setTimeout(() => rej(new Error('the account stand-in printed no port')), 10_000);
    createInterface({ input: child.stdout! }).once('line', (line) => {
      clearTimeout(timer);
      res(line.trim());
    });
  });
  const origin = `http://127.0.0.1:${port}`;
  const log = async () => (await (await fetch(`${origin}/__standin/log`)).json()) as { method: string; path: string; body: string }[];
  return { origin, child, log };
}

async function fill(page: Page, fields: Record<string, string>): Promise<void> {
  for (const [label, value] of Object.entries(fields)) await page.getByLabel(label, { exact: true }).fill(value);
}

async function signOut(page: Page, name: string): Promise<void> {
  await page.getByRole('navigation', { name: 'Navegación principal' }).getByRole('button', { name }).click();
  await page.getByRole('menuitem', { name: 'Cerrar sesión' }).click();
}

test.describe('sign-in', () => {
  test('a local profile signs in, survives a reload and signs out', async ({ app, page }) => {
    await page.goto(app.url);
    await waitForStore(page);
    await expect(page.getByRole('heading', { name: 'Iniciar sesión' })).toBeVisible();
    await expect(page.getByText('Perfiles locales en este equipo')).toBeVisible();
    await expect(page.getByLabel('Email', { exact: true })).toBeFocused();

    await page.getByRole('button', { name: 'Crear perfil' }).click();
    await expect(page.getByRole('heading', { name: 'Crear perfil local' })).toBeVisible();
    await fill(page, { Nombre: 'Ana Pérez', Email: 'Ana@Lab.org', Contraseña: 'correcta-1', 'Repetir contraseña': 'correcta-1' });
    await page.getByRole('button', { name: 'Crear perfil' }).click();
    await expect(page.getByRole('heading', { name: 'Proyectos' })).toBeVisible();

    const stored = await page.evaluate(() => ({
      session: JSON.parse(localStorage.getItem('vireta.session') ?? 'null'),
      profiles: JSON.parse(localStorage.getItem('vireta.accounts') ?? '{}'),
    }));
    expect(stored.session).toEqual({ email: 'ana@lab.org', name: 'Ana Pérez', method: 'password' });
    expect(stored.profiles['ana@lab.org'].hash).toMatch(/^[A-Za-z0-9+/]{43}=$/);

    await page.reload();
    await waitForStore(page);
    await expect(page.getByRole('heading', { name: 'Proyectos' })).toBeVisible();

    await signOut(page, 'Ana Pérez');
    await expect(page.getByRole('heading', { name: 'Iniciar sesión' })).toBeVisible();
    expect(await page.evaluate(() => localStorage.getItem('vireta.session'))).toBeNull();

    await fill(page, { Email: 'ana@lab.org', Contraseña: 'incorrecta' });
    await page.getByRole('button', { name: 'Ingresar' }).click();
    await expect(page.getByRole('alert')).toHaveText('Email o contraseña incorrectos');
    await fill(page, { Contraseña: 'correcta-1' });
    await page.getByRole('button', { name: 'Ingresar' }).click();
    await expect(page.getByRole('heading', { name: 'Proyectos' })).toBeVisible();
  });

  test('an account on a laboratory server signs in through the native relay', async ({ app, page }) => {
    const server = await startAccountServer();
    try {
      await page.goto(app.url);
      await waitForStore(page);
      await page.getByRole('button', { name: 'Usar un servidor de cuentas' }).click();
      await fill(page, { 'Dirección del servidor de cuentas': `${server.origin}/` });
      await page.getByRole('button', { name: 'Conectar' }).click();
      await expect(page.getByText('Cuentas en')).toContainText(server.origin.replace('http://', ''));

      await page.getByRole('button', { name: 'Crear cuenta' }).click();
      await fill(page, { Nombre: 'Beto', Email: 'beto@lab.org', Contraseña: 'correcta-1', 'Repetir contraseña': 'correcta-1' });
      await page.getByRole('button', { name: 'Crear cuenta' }).click();
      await expect(page.getByRole('heading', { name: 'Proyectos' })).toBeVisible();
      const session = await page.evaluate(() => JSON.parse(localStorage.getItem('vireta.session') ?? 'null'));
      expect(session).toMatchObject({ email: 'beto@lab.org', name: 'Beto', server: server.origin });
      // The refresh token lives in the credential store only.
      expect(await page.evaluate(() => JSON.stringify(localStorage))).not.toMatch(/refresh/i);

      // After a reload the start-up check spends the stored refresh token.
      await page.reload();
      await waitForStore(page);
      await expect(page.getByRole('heading', { name: 'Proyectos' })).toBeVisible();
      await expect.poll(async () => (await server.log()).map((r) => r.path)).toContain('/v1/auth/refresh');

      await signOut(page, 'Beto');
      await expect(page.getByRole('heading', { name: 'Iniciar sesión' })).toBeVisible();
      await expect.poll(async () => (await server.log()).map((r) => r.path)).toContain('/v1/auth/logout');
    } finally {
      server.child.kill('SIGTERM');
    }
  });
});
