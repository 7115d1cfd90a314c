import '../storeForTests.testkit';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { channel } from '../../ground/channel.testkit';
import { storageApi } from '../../projects/storageApi';
import { testProject } from '../../projects/testProject.testkit';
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

  it('keeps in this browser the changes whose save was refused for another version on disk', async () => {
    vi.spyOn(storageApi, 'defaultProjectsDir').mockResolvedValue('/home/ana/Vireta');
    const store = createAppStore();
    channel.answer('app_exit', () => null);
    store.setState({ loadSummaries: async () => undefined, refreshKeyStatus: async () => undefined, testKey: async () => true });
    await runInit(store);
    const project = testProject({ id: 'p_1', name: 'De esta pestaña' });
    store.setState({ project, save: { status: 'error', at: 100, conflict: true, error: 'otra versión' } });
    channel.emit('app-close-requested', null);
    await vi.waitFor(() => expect(channel.calls().map(([c]) => c)).toContain('app_exit'), CONDITION_MS);
    const kept = Object.keys(localStorage).filter((k) => k.startsWith('vireta.unsavedProject.p_1.'));
    expect(kept).toHaveLength(1);
    expect(JSON.parse(localStorage.getItem(kept[0])!)).toMatchObject({ root: '/home/ana/Vireta', base: 100, project: { name: 'De esta pestaña' } });
  });
});
