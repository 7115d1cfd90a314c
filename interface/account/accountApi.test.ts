import { beforeEach, describe, expect, it, vi } from 'vitest';
import { channel, refuse } from '../ground/channel.testkit';
import { errorText } from '../ground/errors';
import { accountApi, noAnswer } from './accountApi';
import { googleSignIn } from './google';

vi.mock('../ground/channel', () => import('../ground/channel.testkit').then((kit) => kit.channelModule()));

beforeEach(() => channel.reset());

describe('relay failures', () => {
  it.each([
    {
      text: 'OFFLINE: No se pudo conectar con el servidor de cuentas (dns)',
      message: 'No se pudo conectar con el servidor de cuentas (dns)',
      offline: true,
    },
    { text: 'TIMEOUT: El servidor de cuentas no respondió (20 s)', message: 'El servidor de cuentas no respondió (20 s)', offline: true },
    { text: 'El servidor de cuentas tiene que usar https://', message: 'El servidor de cuentas tiene que usar https://', offline: false },
    { text: 'BAD_ARGS: falta base', message: 'falta base', offline: false },
  ])('"$text"', ({ text, message, offline }) => {
    expect({ message: errorText(text), offline: noAnswer(text) }).toEqual({ message, offline });
  });
});

describe('native transport', () => {
  it('sends a given body as JSON text and missing ones as null', async () => {
    channel.answer('account_request', () => ({ status: 200, body: '{}' }));
    await accountApi.request('https://c.org', 'POST', '/v1/auth/login', { email: 'a@b.co' }, 'tok');
    await accountApi.request('https://c.org', 'GET', '/health');
    expect(channel.calls()).toEqual([
      ['account_request', { base: 'https://c.org', method: 'POST', path: '/v1/auth/login', body: '{"email":"a@b.co"}', bearer: 'tok' }],
      ['account_request', { base: 'https://c.org', method: 'GET', path: '/health', body: null, bearer: null }],
    ]);
  });

  it('passes credential-store failures on without their code', async () => {
    channel.answer('account_token_set', refuse('No se pudo guardar en el llavero: locked'));
    await expect(accountApi.setToken('t')).rejects.toThrow('No se pudo guardar en el llavero: locked');
  });

  it.each([
    { failure: 'CANCELLED: Inicio de sesión cancelado', code: 'CANCELLED', message: 'Inicio de sesión cancelado' },
    { failure: 'NOT_CONFIGURED: Falta configurar el cliente OAuth de Google', code: 'NOT_CONFIGURED', message: /VITE_GOOGLE_CLIENT_ID/ },
    { failure: 'OFFLINE: sin red', code: 'OFFLINE', message: 'sin red' },
  ])('a Google failure "$failure" keeps its code and becomes its message', async ({ failure, code, message }) => {
    channel.answer('google_oauth_start', refuse(failure));
    await expect(googleSignIn()).rejects.toThrow(message);
    await expect(googleSignIn()).rejects.toMatchObject({ code });
    expect(channel.invoke).toHaveBeenCalledWith('google_oauth_start', { clientId: '', clientSecret: '' });
  });
});
