import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { changePassword, checkAccountServer, requestPasswordReset, signIn, signUp } from './accounts';
import { readOfflineLogins, readSession, saveSession, setAccountServer } from './accountStorage';
import { accountCall, resetAccountClientForTests } from './serverSession';
import { authAnswer, fakeServer, json, SERVER } from './testServer.testkit';
import { AccountError } from './types';

let server: ReturnType<typeof fakeServer>;
const KEY = `${SERVER}|ana@lab.org`;
const NO_NET = `No hay conexión con el servidor de cuentas (${SERVER}).`;

beforeEach(() => {
  setAccountServer(`${SERVER}/`);
  server = fakeServer();
});
afterEach(() => {
  localStorage.clear();
  resetAccountClientForTests();
  vi.restoreAllMocks();
});

async function signedInOnline(password = 'correcta-1') {
  server.on('POST /v1/auth/login', (b) =>
    b.password === password ? authAnswer(1) : json(401, { error: { code: 'BAD_CREDENTIALS', message: 'Email o contraseña incorrectos' } }),
  );
  const user = await signIn(' Ana@Lab.org ', password);
  localStorage.removeItem('vireta.session');
  return user;
}

describe('server sign-in and sign-up', () => {
  it('sign-in keeps the refresh token in the credential store and a hash for offline starts', async () => {
    const user = await signedInOnline();
    expect(server.sent[0]).toMatchObject({ base: SERVER, path: '/v1/auth/login', body: { email: 'ana@lab.org', password: 'correcta-1' } });
    expect(Object.keys(user)).toEqual(['email', 'name', 'method', 'server', 'accountId', 'hasPassword']);
    expect(user).toMatchObject({ email: 'ana@lab.org', method: 'password', server: SERVER, accountId: 'u_1', hasPassword: true });
    expect(server.state.token).toBe('refresh-1');
    const login = readOfflineLogins()[KEY];
    expect(login.user).toEqual(user);
    expect(JSON.stringify(login)).not.toContain('correcta-1');
  });

  it('sign-up sends the trimmed name and checks the form before any request', async () => {
    server.on('POST /v1/auth/register', () => authAnswer(2, { name: 'Ana' }));
    await expect(signUp('Ana', 'ana@lab', 'correcta-1')).rejects.toThrow('Ingresá un email válido');
    expect(server.sent).toHaveLength(0);
    await signUp(' Ana ', 'ANA@lab.org', 'correcta-1');
    expect(server.sent[0].body).toEqual({ name: 'Ana', email: 'ana@lab.org', password: 'correcta-1' });
    expect(readOfflineLogins()[KEY]).toBeDefined();
  });

  it.each([
    { name: 'the right password opens an offline session', pw: 'correcta-1', remembered: true, out: 'offline' },
    { name: 'a wrong password is refused', pw: 'incorrecta', remembered: true, out: 'Email o contraseña incorrectos' },
    {
      name: 'without an offline login the first sign-in needs the network',
      pw: 'correcta-1',
      remembered: false,
      out: `${NO_NET} La primera vez en este equipo hace falta internet para entrar.`,
    },
  ])('without a connection, $name', async ({ pw, remembered, out }) => {
    if (remembered) await signedInOnline();
    server.state.offline = true;
    const attempt = signIn('ana@lab.org', pw);
    if (out === 'offline') {
      expect(await attempt).toMatchObject({ email: 'ana@lab.org', server: SERVER, offline: true });
      expect(readSession()?.offline).toBe(true);
    } else {
      await expect(attempt).rejects.toThrow(out);
      expect(readSession()).toBeNull();
    }
  });

  it('a 401 at login forgets the offline login, so a later offline attempt finds none', async () => {
    await signedInOnline();
    await expect(signIn('ana@lab.org', 'otra-clave')).rejects.toMatchObject({ code: 'BAD_CREDENTIALS', status: 401 });
    expect(readOfflineLogins()[KEY]).toBeUndefined();
    server.state.offline = true;
    await expect(signIn('ana@lab.org', 'correcta-1')).rejects.toThrow('La primera vez en este equipo');
  });
});

describe('accountCall', () => {
  it.each([
    {
      name: 'an error body',
      answer: json(409, { error: { code: 'EMAIL_TAKEN', message: 'Ese email ya tiene cuenta' } }),
      message: 'Ese email ya tiene cuenta',
      code: 'EMAIL_TAKEN',
      status: 409,
    },
    {
      name: 'a body without error',
      answer: { status: 502, body: '<html>' },
      message: 'El servidor de cuentas respondió 502',
      code: 'HTTP',
      status: 502,
    },
  ])('turns $name into an AccountError', async ({ answer, message, code, status }) => {
    server.on('GET /health', () => answer);
    const err = await accountCall(SERVER, 'GET', '/health').catch((e: unknown) => e);
    expect(err).toBeInstanceOf(AccountError);
    expect(err).toMatchObject({ message, code, status });
  });

  it('reads an empty or broken 2xx body as an empty object, and a refused request as CLIENT', async () => {
    server.on('GET /health', () => ({ status: 204, body: '' }));
    expect(await accountCall(SERVER, 'GET', '/health')).toEqual({});
    server.on('GET /health', () => ({ status: 200, body: 'no json' }));
    expect(await accountCall(SERVER, 'GET', '/health')).toEqual({});
    vi.mocked((await import('./accountApi')).accountApi.request).mockRejectedValueOnce(new Error('Ruta de API inválida'));
    await expect(accountCall(SERVER, 'GET', '/health')).rejects.toMatchObject({ code: 'CLIENT', message: 'Ruta de API inválida', status: 0 });
  });
});

describe('passwords on the server', () => {
  it.each([
    { name: 'with its message', answer: json(200, { message: 'Revisá tu correo' }), out: 'Revisá tu correo' },
    { name: 'without one', answer: json(200, {}), out: 'Si hay una cuenta con ese email, te enviamos un enlace para restablecer la contraseña.' },
  ])('a reset request answers the server message $name', async ({ answer, out }) => {
    server.on('POST /v1/auth/password/forgot', () => answer);
    expect(await requestPasswordReset(' ANA@lab.org')).toBe(out);
    expect(server.sent[0].body).toEqual({ email: 'ana@lab.org' });
  });

  it.each([
    { name: 'a page', answer: { status: 200, body: '<html>Portal cautivo</html>' } },
    { name: 'a bare text', answer: { status: 200, body: '"ok"' } },
  ])('a 2xx reset answer that is $name does not count as sent', async ({ answer }) => {
    server.on('POST /v1/auth/password/forgot', () => answer);
    await expect(requestPasswordReset('ana@lab.org')).rejects.toMatchObject({
      message: 'El servidor de cuentas respondió algo que no es una respuesta de cuentas',
      code: 'HTTP',
    });
  });

  it('an empty 2xx reset answer is the default message', async () => {
    server.on('POST /v1/auth/password/forgot', () => ({ status: 204, body: '' }));
    expect(await requestPasswordReset('ana@lab.org')).toBe('Si hay una cuenta con ese email, te enviamos un enlace para restablecer la contraseña.');
  });

  it('a Google account sets its first password without a current one', async () => {
    saveSession({ email: 'ana@lab.org', name: 'Ana', method: 'google', server: SERVER, accountId: 'u_1', hasPassword: false });
    server.state.token = 'refresh-0';
    server.on('POST /v1/auth/refresh', () => authAnswer(1, { hasPassword: false }));
    server.on('POST /v1/me/password', () => authAnswer(2));
    await changePassword('', 'primera-clave');
    expect(server.sent.at(-1)).toMatchObject({ body: { newPassword: 'primera-clave' }, bearer: 'access-1' });
    expect(readSession()).toMatchObject({ method: 'google', hasPassword: true });
    expect(readOfflineLogins()[KEY]).toBeDefined();
  });
});

describe('checkAccountServer', () => {
  it.each([
    { name: 'plain http elsewhere', address: 'http://cuentas.lab.org', health: null, out: 'La dirección tiene que empezar con https://' },
    { name: 'a look-alike of localhost', address: 'http://localhost.evil.org', health: null, out: 'La dirección tiene que empezar con https://' },
    {
      name: 'another service',
      address: 'https://otro.org',
      health: json(200, { ok: 'yes' }),
      out: 'Esa dirección no responde como servidor de cuentas de Vireta',
    },
    {
      name: 'a failing server',
      address: 'https://otro.org',
      health: json(500, { ok: true }),
      out: 'Esa dirección no responde como servidor de cuentas de Vireta',
    },
    { name: 'the account server', address: ' https://cuentas.lab.org/ ', health: json(200, { ok: true }), out: null },
    { name: 'a local test server', address: 'http://127.0.0.1:8787', health: json(200, { ok: true }), out: null },
  ])('$name', async ({ address, health, out }) => {
    if (health) server.on('GET /health', () => health);
    const check = checkAccountServer(address);
    if (out) await expect(check).rejects.toThrow(out);
    else await expect(check).resolves.toBeUndefined();
    if (!health) expect(server.sent).toHaveLength(0);
  });
});
