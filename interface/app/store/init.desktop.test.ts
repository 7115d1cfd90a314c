import '../storeForTests.testkit';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { channel } from '../../ground/channel.testkit';
import { storageApi } from '../../projects/storageApi';
import { createAppStore } from './index';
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
