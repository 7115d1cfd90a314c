// Signing in with an account on a laboratory server. The refresh token is kept in the
// credential store, so this test gets a keyring of its own.

import { expect, test } from './fixtures';
import { fill, signOut, startAccountServer } from './signinSteps';
import { waitForStore } from './store';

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
