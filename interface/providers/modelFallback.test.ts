import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { channel, refuse } from '../ground/channel.testkit';
import { CodedError, ProviderTimeoutError } from './codedError';
import { createModelCaller, withTimeoutDetection, type ModelCaller } from './modelFallback';

vi.mock('../ground/channel', () => import('../ground/channel.testkit').then((kit) => kit.channelModule()));

// A small Gemini: it lists `listed` and answers generation only for models in `alive`.
let listed: string[];
let alive: Set<string>;
const asked: string[] = [];
let listings = 0;
let caller: ModelCaller;

function fakeGemini(args: unknown): Promise<unknown> {
  const { path } = args as { path: string };
  if (path.startsWith('/v1beta/models?')) {
    listings++;
    return Promise.resolve({ models: listed.map((id) => ({ name: `models/${id}`, supportedGenerationMethods: ['generateContent'] })) });
  }
  const model = decodeURIComponent(/^\/v1beta\/models\/(.+):generateContent$/.exec(path)![1]);
  asked.push(model);
  if (!alive.has(model)) return Promise.reject(`MODEL_NOT_FOUND: models/${model} is not found`);
  return Promise.resolve({ candidates: [{ content: { parts: [{ text: '{}' }] } }], modelVersion: model });
}

beforeEach(() => {
  caller = createModelCaller();
  listed = ['gemini-2.5-flash', 'gemini-3.5-flash', 'gemini-3.5-flash-preview'];
  alive = new Set(['gemini-2.5-flash', 'gemini-3.5-flash']);
  asked.length = 0;
  listings = 0;
  channel.reset({ provider_request: fakeGemini });
});
afterEach(() => vi.restoreAllMocks());

const parts = [{ kind: 'text' as const, text: 'x' }];
const callModel: ModelCaller['callModel'] = (...args) => caller.callModel(...args);
const onModelFallback: ModelCaller['onModelFallback'] = (listener) => caller.onModelFallback(listener);

describe('callModel', () => {
  it('a model that works is asked once, nothing listed', async () => {
    const answer = await callModel('gemini', 'gemini-2.5-flash', parts);
    expect(answer).toMatchObject({ text: '{}', model: 'gemini-2.5-flash', version: 'gemini-2.5-flash' });
    expect(listings).toBe(0);
  });

  it('a vanished model is replaced once; later calls go straight to the substitute', async () => {
    const listener = vi.fn();
    onModelFallback(listener);
    const first = await callModel('gemini', 'gemini-3.8-flash', parts);
    expect(first.model).toBe('gemini-3.5-flash');
    expect(listener.mock.calls).toEqual([['gemini', 'gemini-3.8-flash', 'gemini-3.5-flash']]);
    const second = await callModel('gemini', 'gemini-3.8-flash', parts);
    expect(second.model).toBe('gemini-3.5-flash');
    expect(asked).toEqual(['gemini-3.8-flash', 'gemini-3.5-flash', 'gemini-3.5-flash']);
    expect(listings).toBe(1);
    expect(listener).toHaveBeenCalledTimes(1);
  });

  it('two parallel calls both recover; the listener hears once', async () => {
    const listener = vi.fn();
    onModelFallback(listener);
    const call = () => callModel('gemini', 'gemini-3.8-flash', parts);
    const answers = await Promise.all([call(), call()]);
    expect(answers.map((a) => a.model)).toEqual(['gemini-3.5-flash', 'gemini-3.5-flash']);
    expect(listings).toBe(2);
    expect(listener).toHaveBeenCalledTimes(1);
  });

  it('the substitute vanishing too is reported unchanged, without a second substitution', async () => {
    const listener = vi.fn();
    onModelFallback(listener);
    await callModel('gemini', 'gemini-3.8-flash', parts);
    alive.delete('gemini-3.5-flash');
    const err = await callModel('gemini', 'gemini-3.8-flash', parts).catch((e: unknown) => e);
    expect(err).toMatchObject({ code: 'MODEL_NOT_FOUND', message: 'models/gemini-3.5-flash is not found' });
    expect(listings).toBe(1);
    expect(listener).toHaveBeenCalledTimes(1);
  });

  it.each([
    { name: 'no substitute', list: [] as string[] },
    { name: 'the pick is the model just asked', list: ['gemini-3.8-flash'] },
  ])('$name: the first failure is reported', async ({ list }) => {
    listed = list;
    const listener = vi.fn();
    onModelFallback(listener);
    const err = await callModel('gemini', 'gemini-3.8-flash', parts).catch((e: unknown) => e);
    expect(err).toMatchObject({ code: 'MODEL_NOT_FOUND', message: 'models/gemini-3.8-flash is not found' });
    expect(listener).not.toHaveBeenCalled();
    expect(asked).toEqual(['gemini-3.8-flash']);
  });

  it('a failing listing is what is reported', async () => {
    channel.answer('provider_request', (args: { path: string }) =>
      args.path.includes('?') ? Promise.reject('INVALID_KEY: revocada') : fakeGemini(args),
    );
    await expect(callModel('gemini', 'gemini-3.8-flash', parts)).rejects.toMatchObject({ code: 'INVALID_KEY', message: 'revocada' });
  });

  it('any other failure passes unchanged and lists nothing', async () => {
    channel.answer('provider_request', refuse('RATE_LIMIT: despacio'));
    await expect(callModel('gemini', 'gemini-3.8-flash', parts)).rejects.toMatchObject({ code: 'RATE_LIMIT' });
    expect(channel.invoke).toHaveBeenCalledTimes(1);
  });
});

describe('withTimeoutDetection', () => {
  it.each([
    { name: 'OFFLINE after 170 s while online', code: 'OFFLINE', elapsed: 170000, online: true, timeout: true },
    { name: 'OFFLINE just before 170 s', code: 'OFFLINE', elapsed: 169999, online: true, timeout: false },
    { name: 'OFFLINE after 170 s while offline', code: 'OFFLINE', elapsed: 200000, online: false, timeout: false },
    { name: 'another code after 170 s', code: 'PROVIDER_DOWN', elapsed: 200000, online: true, timeout: false },
  ])('$name', async ({ code, elapsed, online, timeout }) => {
    let now = 1000;
    vi.spyOn(Date, 'now').mockImplementation(() => now);
    vi.spyOn(navigator, 'onLine', 'get').mockReturnValue(online);
    const original = new CodedError(code, 'm');
    const err = await withTimeoutDetection(async () => {
      now += elapsed;
      throw original;
    }).catch((e: unknown) => e);
    if (timeout) {
      expect(err).toBeInstanceOf(ProviderTimeoutError);
      expect(err).toMatchObject({
        code: 'PROVIDER_ERROR',
        message: 'El proveedor tardó demasiado en responder y se cortó la espera (timeout).',
      });
    } else {
      expect(err).toBe(original);
    }
  });
});
