import '../storeForTests.testkit';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { channel } from '../../ground/channel.testkit';
import { storageApi } from '../../projects/storageApi';
import { testProject } from '../../projects/testProject.testkit';
import { providerRequest } from '../../providers/relay';
import { removeKey, saveKey } from '../../settings/keyActions';
import { createAppStore, useAppStore } from './index';
import { resetInitForTests, runInit } from './init';
import { CONDITION_MS } from '../../ground/conditions.testkit';

vi.mock('../../ground/channel', () => import('../../ground/channel.testkit').then((kit) => kit.channelModule('serve')));

beforeEach(() => channel.reset());
afterEach(() => {
  resetInitForTests();
  vi.restoreAllMocks();
  localStorage.clear();
});

describe('closing on the desktop', () => {
  it.each([
    { name: 'after a normal start', folder: async () => '/home/ana/Vireta' },
    { name: 'after the projects folder failed', folder: async () => Promise.reject('sin permiso') },
  ])('saves, then calls app_exit, $name', async ({ folder }) => {
    vi.spyOn(storageApi, 'defaultProjectsDir').mockImplementation(folder);
    const store = createAppStore();
    const order: string[] = [];
    channel.answer('app_exit', () => void order.push('app_exit'));
    store.setState({
      loadSummaries: async () => undefined,
      refreshKeyStatus: async () => undefined,
      testKey: async () => true,
      saveNow: async () => {
        order.push('save');
      },
    });
    await runInit(store);
    expect(channel.listening('app-close-requested')).toBe(1);
    channel.emit('app-close-requested', null);
    await vi.waitFor(() => expect(order).toEqual(['save', 'app_exit']), CONDITION_MS);
  });
});

describe('closing the page', () => {
  it('keeps in this browser the changes of a save that failed, also one that fails on the way out', async () => {
    vi.spyOn(storageApi, 'defaultProjectsDir').mockResolvedValue('/home/ana/Vireta');
    const store = createAppStore();
    store.setState({ loadSummaries: async () => undefined, refreshKeyStatus: async () => undefined, testKey: async () => true });
    await runInit(store);
    store.setState({
      project: testProject({ id: 'p_1', name: 'Editado' }),
      save: { status: 'dirty', at: 100 },
      saveNow: async () => store.setState({ save: { status: 'error', at: 100, error: 'Error: no se pudo' } }),
    });
    window.dispatchEvent(new Event('beforeunload'));
    const kept = Object.keys(localStorage).filter((k) => k.startsWith('vireta.unsavedProject.p_1.'));
    expect(kept).toHaveLength(1);
    expect(JSON.parse(localStorage.getItem(kept[0])!)).toMatchObject({ base: 100, project: { name: 'Editado' } });
  });
});

describe('answers obtained with a stored key', () => {
  const MODELS = { models: [{ name: 'models/gemini-3.8-flash', supportedGenerationMethods: ['generateContent'] }] };

  // A run's request, or a test of the stored key, is under way when the key is removed or
  // replaced; its answer comes after and must say nothing of the key stored now.
  it.each([
    {
      name: 'a run, the key removed',
      call: () => providerRequest('gemini', 'POST', '/v1beta/models/m:generateContent', {}),
      change: removeKey,
      after: 'missing',
    },
    { name: 'a key test, the key removed', call: () => useAppStore.getState().testKey('gemini'), change: removeKey, after: 'missing' },
    {
      name: 'a run, the key replaced by one refused',
      call: () => providerRequest('gemini', 'POST', '/v1beta/models/m:generateContent', {}),
      change: (provider: 'gemini') => saveKey(provider, 'AIzaNew'),
      after: 'invalid',
    },
  ])('$name: the answer leaves the key $after', async ({ call, change, after }) => {
    // Offline during start-up, so that it tests no key of its own.
    let online = false;
    vi.spyOn(navigator, 'onLine', 'get').mockImplementation(() => online);
    const stored = new Set(['gemini']);
    let answerHeld!: () => void;
    let held = 0;
    channel.reset({
      has_api_key: ({ provider }: { provider: string }) => stored.has(provider),
      delete_api_key: ({ provider }: { provider: string }) => void stored.delete(provider),
      set_api_key: ({ provider }: { provider: string }) => void stored.add(provider),
      // The first call is held until released; the new key's own test is refused.
      provider_request: () => {
        if (held++ > 0) throw new Error('INVALID_KEY: API key not valid');
        return new Promise((resolve) => (answerHeld = () => resolve(MODELS)));
      },
    });
    useAppStore.setState({
      settings: { ...useAppStore.getState().settings, projectsDir: '/home/ana/Vireta' },
      loadSummaries: async () => undefined,
    });
    await runInit(useAppStore);
    online = true;
    useAppStore.setState({
      keyStatus: { gemini: 'valid', openai: 'missing', anthropic: 'missing' },
      availableModels: { gemini: ['gemini-3.8-flash'] },
    });

    const underWay = call();
    await vi.waitFor(() => expect(held).toBe(1), CONDITION_MS);
    await change('gemini');
    expect(useAppStore.getState().keyStatus.gemini).toBe(after);
    answerHeld();
    await underWay;
    expect(useAppStore.getState().keyStatus.gemini).toBe(after);
  });
});
