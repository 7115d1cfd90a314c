import '../storeForTests.testkit';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { storageApi } from '../../projects/storageApi';
import { createAppStore } from './index';
import { resetInitForTests, runInit } from './init';

const channel = vi.hoisted(() => ({
  handlers: new Map<string, (payload: unknown) => void>(),
  invoke: vi.fn(async (_command: string) => null as unknown),
}));

vi.mock('../../ground/channel', () => ({
  IS_DESKTOP: true,
  TRANSPORT: 'serve',
  invoke: channel.invoke,
  listen: (event: string, fn: (payload: unknown) => void) => {
    channel.handlers.set(event, fn);
    return () => channel.handlers.delete(event);
  },
}));

afterEach(() => {
  resetInitForTests();
  channel.handlers.clear();
  channel.invoke.mockClear();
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
    channel.invoke.mockImplementation(async (command: string) => {
      order.push(command);
      return null;
    });
    store.setState({
      loadSummaries: async () => undefined,
      refreshKeyStatus: async () => undefined,
      testKey: async () => true,
      saveNow: async () => {
        order.push('save');
      },
    });
    await runInit(store);
    channel.handlers.get('app-close-requested')!(null);
    await vi.waitFor(() => expect(order).toEqual(['save', 'app_exit']));
  });
});
