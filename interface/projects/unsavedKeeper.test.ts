import 'fake-indexeddb/auto';
import '../app/storeForTests.testkit';
import { clear, createStore, set } from 'idb-keyval';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createAppStore } from '../app/store';
import { channel } from '../ground/channel.testkit';
import { testProject } from './testProject.testkit';
import { fakeStorage } from './testStorage.testkit';
import { fullLocalStorage } from './unsavedCopy.testkit';
import type { Project } from './types';
import { keepCopy, keptCopies } from './unsavedCopy';
import { UNSAVED_TAKEN, unsavedState, watchUnsaved, type UnsavedKeeper } from './unsavedKeeper';
import { CONDITION_MS } from '../ground/conditions.testkit';

const lost = vi.hoisted(() => ({ state: null as 'refused' | 'unreachable' | null, listeners: new Set<() => void>() }));
vi.mock('../ground/channel', () =>
  import('../ground/channel.testkit').then((kit) => ({
    ...kit.channelModule(),
    processLost: () => lost.state,
    onProcessLost: (listener: () => void) => {
      lost.listeners.add(listener);
      return () => lost.listeners.delete(listener);
    },
  })),
);
const copies = vi.hoisted(() => ({ keepCopy: null as null | typeof import('./unsavedCopy').keepCopy }));
vi.mock('./unsavedCopy', async (importOriginal) => {
  const real = await importOriginal<typeof import('./unsavedCopy')>();
  copies.keepCopy ??= real.keepCopy;
  return { ...real, keepCopy: vi.fn(real.keepCopy), downloadRecord: vi.fn(() => 'Uno (cambios sin guardar).json') };
});

function loseProcess(state: 'refused' | 'unreachable'): void {
  lost.state = state;
  for (const listener of lost.listeners) listener();
}

async function opened(onDisk: Partial<Project> = {}) {
  const disk = fakeStorage();
  disk.disk.set('p_1', testProject({ id: 'p_1', name: 'Uno', updatedAt: 100, ...onDisk }));
  const store = createAppStore();
  store.setState({ settings: { ...store.getState().settings, projectsDir: '/p' } });
  await store.getState().openProject('p_1');
  keeper = watchUnsaved(store);
  return { store, disk, keeper };
}

let keeper: UnsavedKeeper | undefined;

const rename = (name: string) => (p: Project) => ({ ...p, name });

beforeEach(async () => {
  channel.reset();
  localStorage.clear();
  // Emptied, not deleted: a deletion waits for the pages' open connections.
  await clear(createStore('vireta-unsaved', 'copies'));
});
afterEach(() => {
  vi.unstubAllGlobals();
  keeper?.stop();
  vi.mocked(keepCopy).mockImplementation(copies.keepCopy!);
  lost.state = null;
  lost.listeners.clear();
  vi.restoreAllMocks();
});

describe('changes no save can write', () => {
  it('a refused save is kept at once in the database, so leaving asks nothing; saved later, the copy goes', async () => {
    const { store, disk, keeper } = await opened();
    disk.disk.set('p_1', testProject({ id: 'p_1', name: 'De la otra pestaña', updatedAt: 150 }));
    store.getState().updateProject(rename('De esta'));
    await store.getState().saveNow();
    expect(store.getState().save.conflict).toBe(true);
    await vi.waitFor(() => expect(unsavedState().copy).toBe('kept'), CONDITION_MS);
    expect((await keptCopies('/p', 'p_1')).map((c) => [c.base, c.project.name])).toEqual([[100, 'De esta']]);
    expect(localStorage.length).toBe(0);
    expect(keeper.wouldLose()).toBe(false);

    await store.getState().replaceSavedProject();
    expect(store.getState().save.status).toBe('saved');
    await vi.waitFor(async () => expect(await keptCopies('/p', 'p_1')).toEqual([]), CONDITION_MS);
    expect(unsavedState()).toMatchObject({ atRisk: false, copy: 'none' });
  });

  it.each([
    { name: 'fits local storage at the last moment', fits: true, asks: false },
    { name: 'does not fit local storage either', fits: false, asks: true },
  ])('a copy the database refused $name: leaving asks = $asks', async ({ fits, asks }) => {
    vi.mocked(keepCopy).mockImplementation(async () => false);
    const { store, disk, keeper } = await opened();
    disk.disk.set('p_1', testProject({ id: 'p_1', updatedAt: 150 }));
    store.getState().updateProject(rename('De esta'));
    await store.getState().saveNow();
    await vi.waitFor(() => expect(unsavedState().copy).toBe('failed'), CONDITION_MS);
    if (!fits) fullLocalStorage();
    expect(keeper.wouldLose()).toBe(asks);
  });

  it('with the process unreachable, a copy here is no safe place: leaving asks until the changes are downloaded', async () => {
    const { store, keeper } = await opened();
    loseProcess('unreachable');
    store.getState().updateProject(rename('Dos'));
    await vi.waitFor(() => expect(unsavedState()).toMatchObject({ atRisk: true, copy: 'kept' }), CONDITION_MS);
    expect(keeper.wouldLose()).toBe(true);
    keeper.download();
    expect(unsavedState().file).toBe('Uno (cambios sin guardar).json');
    expect(keeper.wouldLose()).toBe(false);
    store.getState().updateProject(rename('Tres'));
    expect(keeper.wouldLose()).toBe(true);
    await store.getState().saveNow();
  });

  it('a copy another page keeps on the version open here comes in and is saved; one on another version does not', async () => {
    const { store, disk } = await opened();
    // Another page keeps its copies under its own page id, and says so on the channel.
    const otherPage = (base: number, name: string) =>
      set(
        `p_1.otra${base}`,
        { root: '/p', base, keptAt: base, project: testProject({ id: 'p_1', name, updatedAt: base }) },
        createStore('vireta-unsaved', 'copies'),
      );
    await otherPage(90, 'De otra versión');
    await otherPage(100, 'De la pestaña vieja');
    new BroadcastChannel('vireta.unsavedProject').postMessage({ projectId: 'p_1' });
    await vi.waitFor(() => expect((disk.disk.get('p_1') as Project).name).toBe('De la pestaña vieja'), CONDITION_MS);
    expect(store.getState().save.status).toBe('saved');
    expect(store.getState().toasts.map((t) => t.text)).toContain(UNSAVED_TAKEN);
    expect((await keptCopies('/p', 'p_1')).map((c) => c.project.name)).toEqual(['De otra versión']);
  });
});
