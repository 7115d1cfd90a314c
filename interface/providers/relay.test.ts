import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { channel, refuse } from '../ground/channel.testkit';
import { CodedError } from './codedError';
import { keysApi } from './keysApi';
import { onStoredKeyAccepted, providerRequest } from './relay';

vi.mock('../ground/channel', () => import('../ground/channel.testkit').then((kit) => kit.channelModule()));

let online = true;

beforeEach(() => {
  online = true;
  vi.spyOn(navigator, 'onLine', 'get').mockImplementation(() => online);
  localStorage.clear();
  channel.reset();
});
afterEach(() => {
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

async function failure(promise: Promise<unknown>): Promise<{ code: string; message: string }> {
  const err = await promise.then(
    () => expect.fail('resolved'),
    (e: unknown) => e,
  );
  expect(err).toBeInstanceOf(CodedError);
  return { code: (err as CodedError).code, message: (err as CodedError).message };
}

describe('providerRequest in the desktop shell', () => {
  it('tells that the stored key was accepted on an answer with it, not on a failure or a typed key', async () => {
    const events: string[] = [];
    onStoredKeyAccepted((provider) => {
      events.push(`sent ${provider}`);
      return () => events.push(`answered ${provider}`);
    });
    try {
      channel.answer('provider_request', () => {
        events.push('relay');
        return { data: [] };
      });
      await providerRequest('openai', 'POST', '/v1/chat/completions', {});
      await providerRequest('anthropic', 'GET', '/v1/models', undefined, 'sk-ant-typed');
      channel.answer('provider_request', refuse('INVALID_KEY: bad key'));
      await providerRequest('gemini', 'GET', '/v1beta/models').catch(() => undefined);
      // The key is noted before the call leaves, so a change made while it is under way tells.
      expect(events).toEqual(['sent openai', 'relay', 'answered openai', 'relay', 'sent gemini']);
    } finally {
      onStoredKeyAccepted(null);
    }
  });

  it('hands the request to the native relay with nulls for what is not given', async () => {
    channel.answer('provider_request', () => ({ data: [] }));
    await providerRequest('openai', 'GET', '/v1/models');
    await providerRequest('gemini', 'POST', '/x', { a: 1 }, 'k');
    expect(channel.calls()).toEqual([
      ['provider_request', { provider: 'openai', method: 'GET', path: '/v1/models', body: null, keyOverride: null }],
      ['provider_request', { provider: 'gemini', method: 'POST', path: '/x', body: { a: 1 }, keyOverride: 'k' }],
    ]);
  });

  // The relay answers a provider's JSON as parsed, and a body that is not JSON as its
  // text (an empty body as ""): each reaches the caller as it is, none becomes a failure.
  it.each([
    { name: 'a JSON answer', native: { candidates: [{ content: { parts: [{ text: '[]' }] } }] } },
    { name: 'a text answer', native: 'hola' },
    { name: 'an empty answer', native: '' },
    { name: 'a JSON null', native: null },
  ])('$name reaches the caller unchanged', async ({ native }) => {
    channel.answer('provider_request', () => native);
    const answer = await providerRequest('gemini', 'POST', '/v1beta/models/m:generateContent', {});
    expect(answer).toStrictEqual(native);
  });

  it.each([
    { name: 'coded relay text', text: 'MODEL_NOT_FOUND: no existe', code: 'MODEL_NOT_FOUND', message: 'no existe' },
    { name: 'plain relay text', text: 'Método no permitido', code: 'PROVIDER_ERROR', message: 'Método no permitido' },
    {
      name: 'the relay without connection',
      text: 'OFFLINE: No hay conexión con el proveedor (x)',
      code: 'OFFLINE',
      message: 'No hay conexión con el proveedor (x)',
    },
    { name: 'channel unreachable', text: new CodedError('OFFLINE', 'sin proceso', 'Failed to fetch'), code: 'OFFLINE', message: 'sin proceso' },
    { name: 'an uncoded channel failure', text: new CodedError('ERROR', 'Ruta inválida'), code: 'PROVIDER_ERROR', message: 'Ruta inválida' },
    // Words decide nothing: a provider's "failed to" is its own failure, not a lost connection.
    { name: 'a text that says "failed to"', text: 'Failed to parse the request', code: 'PROVIDER_ERROR', message: 'Failed to parse the request' },
  ])('a failure becomes a CodedError: $name', async ({ text, code, message }) => {
    channel.answer('provider_request', refuse(text));
    expect(await failure(providerRequest('gemini', 'GET', '/v1beta/models'))).toEqual({ code, message });
  });

  it('offline: fails at once and calls nothing', async () => {
    online = false;
    expect(await failure(providerRequest('gemini', 'GET', '/v1beta/models'))).toEqual({
      code: 'OFFLINE',
      message: 'Sin conexión a internet',
    });
    expect(channel.invoke).not.toHaveBeenCalled();
  });
});

describe('providerRequest in the browser', () => {
  let fetchMock: ReturnType<typeof vi.fn>;

  beforeEach(() => {
    channel.transport = 'browser';
    fetchMock = vi.fn();
    vi.stubGlobal('fetch', fetchMock);
  });

  const respond = (status: number, body: string, statusText = '') => fetchMock.mockResolvedValue(new Response(body, { status, statusText }));

  it.each([
    {
      provider: 'gemini' as const,
      url: 'https://generativelanguage.googleapis.com/v1beta/models?pageSize=200',
      auth: { 'x-goog-api-key': 'K1' },
    },
    { provider: 'openai' as const, url: 'https://api.openai.com/v1/models', auth: { authorization: 'Bearer K1' } },
    {
      provider: 'anthropic' as const,
      url: 'https://api.anthropic.com/v1/models',
      auth: { 'x-api-key': 'K1', 'anthropic-version': '2023-06-01', 'anthropic-dangerous-direct-browser-access': 'true' },
    },
  ])('$provider: the stored key in the provider headers', async ({ provider, url, auth }) => {
    await keysApi.set(provider, '  K1  ');
    respond(200, '{"data":[]}');
    const path = url.slice(url.indexOf('/', 8));
    await expect(providerRequest(provider, 'GET', path)).resolves.toEqual({ data: [] });
    expect(fetchMock).toHaveBeenCalledWith(url, {
      method: 'GET',
      headers: { 'content-type': 'application/json', ...auth },
      body: undefined,
      redirect: 'error',
    });
  });

  it('a key override wins over the stored key, and the body travels as JSON', async () => {
    await keysApi.set('openai', 'stored');
    respond(200, 'not json');
    await expect(providerRequest('openai', 'POST', '/v1/chat/completions', { a: [1] }, 'typed')).resolves.toEqual({});
    const init = fetchMock.mock.calls[0][1] as RequestInit;
    expect(init.body).toBe('{"a":[1]}');
    expect((init.headers as Record<string, string>).authorization).toBe('Bearer typed');
  });

  it.each([
    { name: 'no key at all', stored: '', override: undefined, code: 'NO_KEY' },
    { name: 'blank override and no stored key', stored: '', override: '   ', code: 'NO_KEY' },
    { name: 'key with a non-ASCII character', stored: 'clave\u00e9', override: undefined, code: 'INVALID_KEY' },
    { name: 'key with an inner blank', stored: '', override: 'ab cd', code: 'INVALID_KEY' },
  ])('$name: nothing is sent', async ({ stored, override, code }) => {
    if (stored) localStorage.setItem('vireta.devkey.gemini', stored);
    expect((await failure(providerRequest('gemini', 'GET', '/v1beta/models', undefined, override))).code).toBe(code);
    expect(fetchMock).not.toHaveBeenCalled();
  });

  it.each([
    { status: 401, body: '{"error":{"message":"bad key"}}', code: 'INVALID_KEY', message: 'bad key' },
    { status: 403, body: '', code: 'INVALID_KEY', message: 'Forbidden' },
    { status: 400, body: '{"error":{"message":"API key not valid"}}', code: 'PROVIDER_ERROR', message: 'API key not valid' },
    { status: 404, body: '{"error":{"message":"no model"}}', code: 'MODEL_NOT_FOUND', message: 'no model' },
    { status: 429, body: '{"error":"text"}', code: 'RATE_LIMIT', message: 'Too Many Requests' },
    { status: 529, body: '<html>', code: 'PROVIDER_DOWN', message: 'Overloaded' },
    { status: 422, body: '{}', code: 'PROVIDER_ERROR', message: '' },
    // Stored with every image it fails: cut at 300 characters, a character of two halves kept whole.
    { status: 400, body: JSON.stringify({ error: { message: 'm'.repeat(400_000) } }), code: 'PROVIDER_ERROR', message: 'm'.repeat(300) },
    {
      status: 400,
      body: JSON.stringify({ error: { message: 'a'.repeat(299) + '😀tail' } }),
      code: 'PROVIDER_ERROR',
      message: 'a'.repeat(299) + '😀',
    },
  ])('status $status → $code', async ({ status, body, code, message }) => {
    localStorage.setItem('vireta.devkey.anthropic', 'k');
    const statusText = { 403: 'Forbidden', 429: 'Too Many Requests', 529: 'Overloaded' }[status as 403] ?? '';
    respond(status, body, statusText);
    expect(await failure(providerRequest('anthropic', 'GET', '/v1/models'))).toEqual({ code, message });
  });

  it('a failing fetch is OFFLINE, its own text kept as detail', async () => {
    localStorage.setItem('vireta.devkey.gemini', 'k');
    fetchMock.mockRejectedValue(new TypeError('Failed to fetch'));
    const err = await providerRequest('gemini', 'GET', '/v1beta/models').catch((e: unknown) => e);
    expect(err).toMatchObject({ code: 'OFFLINE', message: 'No hay conexión con el proveedor', detail: 'Failed to fetch' });
  });
});

describe('keysApi', () => {
  it('desktop: one command each, the key never read back', async () => {
    channel.reset({ set_api_key: () => null, has_api_key: () => true, delete_api_key: () => null });
    await keysApi.set('anthropic', 'sk-ant-x');
    await expect(keysApi.has('anthropic')).resolves.toBe(true);
    await keysApi.remove('anthropic');
    expect(channel.calls()).toEqual([
      ['set_api_key', { provider: 'anthropic', key: 'sk-ant-x' }],
      ['has_api_key', { provider: 'anthropic' }],
      ['delete_api_key', { provider: 'anthropic' }],
    ]);
  });

  it('desktop: a store failure reaches the caller', async () => {
    channel.answer('has_api_key', refuse('No se pudo leer el llavero: locked'));
    await expect(keysApi.has('gemini')).rejects.toMatchObject({ code: 'ERROR', message: 'No se pudo leer el llavero: locked' });
  });

  it('browser: trimmed in local storage; blank counts as none', async () => {
    channel.transport = 'browser';
    await keysApi.set('gemini', '  AIza1 ');
    expect(localStorage.getItem('vireta.devkey.gemini')).toBe('AIza1');
    await expect(keysApi.has('gemini')).resolves.toBe(true);
    await keysApi.set('openai', '   ');
    await expect(keysApi.has('openai')).resolves.toBe(false);
    await keysApi.remove('gemini');
    await expect(keysApi.has('gemini')).resolves.toBe(false);
    expect(channel.invoke).not.toHaveBeenCalled();
  });
});
