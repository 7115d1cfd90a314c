import 'fake-indexeddb/auto';
import '../storeForTests.testkit';
import { clear, createStore } from 'idb-keyval';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { channel } from '../../ground/channel.testkit';
import { UNSAVED_RECOVERED } from '../../projects/projectActions';
import { testProject } from '../../projects/testProject.testkit';
import { fakeStorage } from '../../projects/testStorage.testkit';
import type { Project } from '../../projects/types';
import { keptCopies } from '../../projects/unsavedCopy';
import { onUnsavedChange, unsavedState } from '../../projects/unsavedKeeper';
import { CONDITION_MS } from '../../ground/conditions.testkit';
import { createAppStore } from './index';
import { resetInitForTests, runInit } from './init';

vi.mock('../../ground/channel', () => import('../../ground/channel.testkit').then((kit) => kit.channelModule('serve')));

beforeEach(async () => {
  channel.reset();
  localStorage.clear();
  await clear(createStore('vireta-unsaved', 'copies'));
});
afterEach(() => {
  resetInitForTests();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

async function opened() {
  const disk = fakeStorage();
  disk.disk.set('p_1', testProject({ id: 'p_1', name: 'Uno', updatedAt: 100 }));
  const store = createAppStore();
  store.setState({
    settings: { ...store.getState().settings, projectsDir: '/p' },
    loadSummaries: async () => undefined,
    refreshKeyStatus: async () => undefined,
    testKey: async () => true,
  });
  await runInit(store);
  await store.getState().openProject('p_1');
  return { store, disk };
}

const named = (name: string) => (p: Project) => ({ ...p, name });

describe('closing the window with changes not on disk', () => {
  // The window's close came within a second of the edit; the save of a large record
  // outlasts the close's limit (held here until the exit), or ends before it.
  it.each([
    { name: 'the save still running at the limit: the changes are kept and come back once', save: 'running', onDisk: 'Uno', kept: ['Editado'] },
    { name: 'the save done first: nothing is kept', save: 'done', onDisk: 'Editado', kept: [] },
    { name: 'the save refused for another version: kept once', save: 'refused', onDisk: 'De otra ventana', kept: ['Editado'] },
    // A large record's save past the limit lands while its copy is being written: the exit
    // follows the save, and the copy no longer needed is called off, not left to be offered.
    { name: 'the save landing while the copy is written: nothing is kept', save: 'late', onDisk: 'Editado', kept: [] },
    // The copy done first, the process ends, and the write it had under way still lands:
    // the kept copy holds what is on disk now and is not offered.
    { name: 'the save landing after the exit: the copy is let go unoffered', save: 'after', onDisk: 'Editado', kept: ['Editado'] },
  ])('$name', async ({ save, onDisk, kept }) => {
    const { store, disk } = await opened();
    if (save === 'running' || save === 'late' || save === 'after') disk.hold();
    const stopWatching = onUnsavedChange(() => {
      if (save === 'late' && unsavedState().copy === 'keeping' && disk.heldCount() > 0) disk.resolveWrite();
    });
    if (save === 'refused') {
      disk.disk.set('p_1', testProject({ id: 'p_1', name: 'De otra ventana', updatedAt: 150 }));
      store.getState().updateProject(named('Editado'));
      await store.getState().saveNow();
      expect(store.getState().save.conflict).toBe(true);
    } else {
      store.getState().updateProject(named('Editado'));
    }
    const calls: string[] = [];
    let atExit: string[] | null = null;
    channel.answer('app_close_hold', () => void calls.push('app_close_hold'));
    channel.answer('app_exit', async () => {
      calls.push('app_exit');
      atExit = (await keptCopies('/p', 'p_1')).map((c) => c.project.name);
    });
    // The close's own time limit passes at once; the database's work is real.
    vi.useFakeTimers({ toFake: ['setTimeout', 'setInterval', 'clearTimeout', 'clearInterval', 'Date'] });
    channel.emit('app-close-requested', null);
    await vi.waitFor(async () => {
      await vi.advanceTimersByTimeAsync(1000);
      expect(atExit).not.toBeNull();
    }, CONDITION_MS);
    vi.useRealTimers();
    stopWatching();
    // The native side was asked to wait before anything else, and told to exit last.
    expect(calls[0]).toBe('app_close_hold');
    expect(calls.filter((c) => c === 'app_exit')).toEqual(['app_exit']);
    expect(calls.at(-1)).toBe('app_exit');
    expect(atExit).toEqual(kept);
    if (save === 'after') disk.resolveWrite();
    expect((disk.disk.get('p_1') as Project).name).toBe(onDisk);

    // The next start: the process that held the write is gone with it.
    disk.release();
    const next = createAppStore();
    next.setState({ settings: { ...next.getState().settings, projectsDir: '/p' } });
    await next.getState().openProject('p_1');
    const offered = next.getState().toasts.filter((t) => t.text.includes('no se habían llegado a guardar'));
    expect(offered).toHaveLength(save === 'after' ? 0 : kept.length);
    if (save === 'after') {
      expect(next.getState().project?.name).toBe('Editado');
      expect(await keptCopies('/p', 'p_1')).toEqual([]);
    }
    if (save === 'running') {
      expect(offered[0].text).toBe(UNSAVED_RECOVERED);
      expect(next.getState().project?.name).toBe('Editado');
      await vi.waitFor(() => expect((disk.disk.get('p_1') as Project).name).toBe('Editado'), CONDITION_MS);
    }
  });
});
