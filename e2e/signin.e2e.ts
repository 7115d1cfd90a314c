// Signing in with a local profile. The account server, whose token goes to the
// keyring, is in accountSignin.e2e.ts, with the other keyring users.

import { expect, test } from './fixtures';
import { fill, signOut } from './signinSteps';
import { waitForStore } from './store';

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
});
