import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { completeSignIn } from './serverSession';
import { readOfflineLogins, readSession, saveSession, writeOfflineLogins } from './accountStorage';
import { authedCall, checkSession, endSession, pendingSignOutForTests, refreshSession, resetAccountClientForTests } from './serverSession';
import { authAnswer, fakeServer, json, SERVER } from './testServer.testkit';
import type { SessionUser } from './types';
import { CONDITION_MS } from '../ground/conditions.testkit';

let server: ReturnType<typeof fakeServer>;
const USER: SessionUser = { email: 'ana@lab.org', name: 'Ana', method: 'password', server: SERVER, accountId: 'u_1', hasPassword: true };
const KEY = `${SERVER}|ana@lab.org`;
const EXPIRED = json(401, { error: { code: 'TOKEN_INVALID', message: 'Token vencido' } });

beforeEach(() => {
  server = fakeServer();
  server.state.token = 'refresh-0';
});
afterEach(() => {
  localStorage.clear();
  resetAccountClientForTests();
  vi.restoreAllMocks();
});

describe('refreshSession', () => {
  it('sends one refresh for callers at the same moment and renews token and session', async () => {
    saveSession({ ...USER, offline: false });
    let release!: () => void;
    const gate = new Promise<void>((r) => (release = r));
    server.on('POST /v1/auth/refresh', async () => {
      await gate;
      return authAnswer(1, { name: 'Ana Pérez', picture: 'https://x/ana.png' });
    });
    const both = Promise.all([refreshSession(SERVER), refreshSession('https://otro.org')]);
    release();
    expect(await both).toEqual(['access-1', 'access-1']);
    expect(server.paths()).toEqual(['POST /v1/auth/refresh']);
    expect(server.sent[0].body).toEqual({ refreshToken: 'refresh-0' });
    expect(server.state.token).toBe('refresh-1');
    expect(readSession()).toEqual({ ...USER, name: 'Ana Pérez', picture: 'https://x/ana.png', offline: false });
  });

  it('without a stored token fails as an invalid session before any request', async () => {
    server.state.token = null;
    await expect(refreshSession(SERVER)).rejects.toMatchObject({ code: 'SESSION_INVALID', status: 401 });
    expect(server.sent).toHaveLength(0);
  });
});

describe('authedCall', () => {
  it.each([
    { name: 'a 401 is sent again once after a refresh', answers: [EXPIRED, json(200, { ok: 1 })], out: { ok: 1 } },
    { name: 'a second 401 is the failure', answers: [EXPIRED, EXPIRED], out: 'Token vencido' },
    { name: 'other failures pass at once', answers: [json(500, {})], out: 'El servidor de cuentas respondió 500' },
  ])('$name', async ({ answers, out }) => {
    saveSession(USER);
    let n = 0;
    server.on('POST /v1/auth/refresh', () => authAnswer(++n));
    const queue = [...answers];
    server.on('POST /v1/me/password', () => queue.shift()!);
    const call = authedCall('POST', '/v1/me/password', { newPassword: 'x' });
    if (typeof out === 'string') await expect(call).rejects.toThrow(out);
    else expect(await call).toEqual(out);
    const bearers = server.sent.filter((r) => r.path === '/v1/me/password').map((r) => r.bearer);
    expect(bearers).toEqual(answers.length === 1 ? ['access-1'] : ['access-1', 'access-2']);
  });

  it('refuses a local session', async () => {
    saveSession({ email: 'ana@lab.org', name: 'Ana', method: 'password' });
    await expect(authedCall('POST', '/v1/me/password', {})).rejects.toMatchObject({ code: 'LOCAL' });
  });
});

describe('checkSession', () => {
  const remembered = { user: USER, salt: 'AAAAAAAAAAAAAAAAAAAAAA==', hash: 'x', at: 1 };
  it.each([
    { name: 'no session', session: null, setup: () => undefined, out: 'local', kept: true },
    {
      name: 'a local profile',
      session: { email: 'a@b.co', name: 'A', method: 'password' as const },
      setup: () => undefined,
      out: 'local',
      kept: true,
    },
    { name: 'an accepted token', session: USER, setup: () => server.on('POST /v1/auth/refresh', () => authAnswer(1)), out: 'ok', kept: true },
    {
      name: 'a token the server refuses',
      session: USER,
      setup: () => server.on('POST /v1/auth/refresh', () => EXPIRED),
      out: 'expired',
      kept: false,
    },
    { name: 'no stored token', session: USER, setup: () => (server.state.token = null), out: 'expired', kept: false },
    { name: 'a server error', session: USER, setup: () => server.on('POST /v1/auth/refresh', () => json(503, {})), out: 'offline', kept: true },
    { name: 'no network', session: USER, setup: () => (server.state.offline = true), out: 'offline', kept: true },
    {
      name: 'an offline session with the network back',
      session: { ...USER, offline: true },
      setup: () => server.on('GET /health', () => json(200, { ok: true })),
      out: 'expired',
      kept: true,
    },
    {
      name: 'an offline session still offline',
      session: { ...USER, offline: true },
      setup: () => (server.state.offline = true),
      out: 'offline',
      kept: true,
    },
  ])('$name answers $out', async ({ session, setup, out, kept }) => {
    if (session) saveSession(session);
    writeOfflineLogins({ [KEY]: remembered });
    setup();
    expect(await checkSession()).toBe(out);
    expect(KEY in readOfflineLogins()).toBe(kept);
  });
});

describe('endSession', () => {
  it('removes the session at once, then deletes the token and signs out on the server', async () => {
    saveSession(USER);
    server.on('POST /v1/auth/logout', () => json(200, { ok: true }));
    endSession();
    expect(readSession()).toBeNull();
    await pendingSignOutForTests();
    expect(server.state.token).toBeNull();
    await vi.waitFor(() => expect(server.sent.at(-1)).toMatchObject({ path: '/v1/auth/logout', body: { refreshToken: 'refresh-0' } }), CONDITION_MS);
  });

  it('a sign-in right after a sign-out keeps its new token', async () => {
    saveSession(USER);
    let release!: () => void;
    const slowDelete = new Promise<void>((r) => (release = r));
    const { accountApi } = await import('./accountApi');
    vi.mocked(accountApi.deleteToken).mockImplementationOnce(async () => {
      await slowDelete;
      server.state.token = null;
    });
    endSession();
    const signIn = completeSignIn(SERVER, JSON.parse(authAnswer(5).body), 'password');
    release();
    await signIn;
    expect(server.state.token).toBe('refresh-5');
  });

  it('a local session ends without touching the credential store', async () => {
    saveSession({ email: 'a@b.co', name: 'A', method: 'password' });
    endSession();
    expect(readSession()).toBeNull();
    expect(pendingSignOutForTests()).toBeNull();
    expect(server.sent).toHaveLength(0);
  });
});
