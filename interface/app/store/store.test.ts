import '../storeForTests.testkit';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { storageApi } from '../../projects/storageApi';
import { SETTINGS_KEY } from '../../settings/appSettings';
import { createAppStore } from './index';
import { resetInitForTests, runInit, saveThenExit } from './init';
import { CONDITION_MS } from '../../ground/conditions.testkit';

type Store = ReturnType<typeof createAppStore>;

function freshStore(): Store {
  const store = createAppStore();
  store.setState({
    loadSummaries: vi.fn(async () => undefined),
    refreshKeyStatus: vi.fn(async () => undefined),
    testKey: vi.fn(async () => true),
    saveNow: vi.fn(async () => undefined),
  });
  return store;
}

beforeEach(() => {
  localStorage.clear();
  resetInitForTests();
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('toasts', () => {
  it('keeps the last four, oldest first', () => {
    const store = freshStore();
    for (const text of ['1', '2', '3', '4', '5']) store.getState().toast(text);
    expect(store.getState().toasts.map((t) => t.text)).toEqual(['2', '3', '4', '5']);
    expect(store.getState().toasts[0].id).toMatch(/^t_/);
  });

  it.each([
    { name: 'error', kind: 'error' as const, action: false, life: 8000 },
    { name: 'error with action', kind: 'error' as const, action: true, life: 8000 },
    { name: 'info with Deshacer', kind: 'info' as const, action: true, life: 7000 },
    { name: 'plain ok', kind: 'ok' as const, action: false, life: 3500 },
  ])('$name stays $life ms', ({ kind, action, life }) => {
    vi.useFakeTimers();
    const store = freshStore();
    store.getState().toast('x', kind, action ? { label: 'Deshacer', run: () => undefined } : undefined);
    vi.advanceTimersByTime(life - 1);
    expect(store.getState().toasts).toHaveLength(1);
    vi.advanceTimersByTime(1);
    expect(store.getState().toasts).toHaveLength(0);
  });

  it('a toast that stays until closed outlives every timer and the toasts after it, and goes when closed', () => {
    vi.useFakeTimers();
    const store = freshStore();
    store.getState().toast('respaldo', 'error', undefined, { untilClosed: true });
    for (let i = 0; i < 6; i++) store.getState().toast(`n${i}`, 'ok');
    expect(store.getState().toasts.map((t) => t.text)).toEqual(['respaldo', 'n3', 'n4', 'n5']);
    vi.advanceTimersByTime(60_000);
    expect(store.getState().toasts.map((t) => t.text)).toEqual(['respaldo']);
    store.getState().dismissToast(store.getState().toasts[0].id);
    expect(store.getState().toasts).toEqual([]);
  });

  it('a toast pushed out early lets its timer find nothing', () => {
    vi.useFakeTimers();
    const store = freshStore();
    store.getState().toast('old', 'error');
    for (let i = 0; i < 4; i++) store.getState().toast(`n${i}`, 'ok');
    vi.advanceTimersByTime(3500);
    expect(store.getState().toasts).toEqual([]);
    vi.advanceTimersByTime(5000);
    expect(store.getState().toasts).toEqual([]);
  });
});

describe('go', () => {
  it.each([
    { name: 'project tab to projects list while dirty', to: { kind: 'projects' as const }, saves: true },
    { name: 'project tab to settings while dirty', to: { kind: 'settings' as const, from: 'project' as const }, saves: true },
    { name: 'between project tabs', to: { kind: 'project' as const, tab: 'results' as const }, saves: false },
  ])('$name', ({ to, saves }) => {
    const store = freshStore();
    store.setState({ view: { kind: 'project', tab: 'training' }, save: { status: 'dirty' } });
    store.getState().go(to);
    expect(store.getState().saveNow).toHaveBeenCalledTimes(saves ? 1 : 0);
  });

  it('does not save a clean project', () => {
    const store = freshStore();
    store.setState({ view: { kind: 'project', tab: 'training' } });
    store.getState().go({ kind: 'projects' });
    expect(store.getState().saveNow).not.toHaveBeenCalled();
  });

  it('remembers where the settings were opened from, and returning restores it', () => {
    const store = freshStore();
    store.getState().go({ kind: 'project', tab: 'results' }, { analysisId: 'a_1' });
    store.getState().go({ kind: 'settings', from: 'project' });
    expect(store.getState().focus).toEqual({});
    const back = store.getState().back!;
    store.getState().go(back.view, back.focus);
    expect(store.getState().view).toEqual({ kind: 'project', tab: 'results' });
    expect(store.getState().focus).toEqual({ analysisId: 'a_1' });
  });

  // The new project draft that "Configurar" keeps waits only for the way back to its dialog.
  const projects = { kind: 'projects' as const };
  const training = { kind: 'project' as const, tab: 'training' as const };
  const settings = { kind: 'settings' as const };
  it.each([
    { name: 'from the list, back to the list', on: 'projects' as const, from: settings, to: projects, kept: true },
    { name: 'from the list, into a project', on: 'projects' as const, from: settings, to: training, kept: false },
    { name: 'from a project, back to a project tab', on: 'project' as const, from: settings, to: training, kept: true },
    { name: 'from a project, on to the list', on: 'project' as const, from: settings, to: projects, kept: false },
    { name: 'still on the settings', on: 'project' as const, from: settings, to: settings, kept: true },
    { name: 'a later step between other screens', on: 'projects' as const, from: training, to: projects, kept: false },
  ])('project draft: $name', ({ on, from, to, kept }) => {
    const store = freshStore();
    const draft = { name: 'Borrador', description: '', provider: 'gemini' as const, model: 'm', on };
    store.setState({ view: from, projectDraft: draft });
    store.getState().go(to);
    expect(store.getState().projectDraft).toEqual(kept ? draft : null);
  });

  it('clearFocus empties the one-shot focus', () => {
    const store = freshStore();
    store.getState().go({ kind: 'project', tab: 'analysis' }, { analysisId: 'a_1' });
    store.getState().clearFocus();
    expect(store.getState().focus).toEqual({});
  });
});

describe('settings', () => {
  it('setSettings writes the whole object and a new folder closes the project after saving it', async () => {
    const store = freshStore();
    const closeProject = vi.fn(async () => {
      store.setState({ project: null });
      return true;
    });
    store.setState({ project: { id: 'p_1' } as never, closeProject });
    store.getState().setSettings({ projectsDir: '/datos/proyectos' });
    await vi.waitFor(() => expect(store.getState().loadSummaries).toHaveBeenCalledTimes(1), CONDITION_MS);
    expect(closeProject).toHaveBeenCalledTimes(1);
    expect(JSON.parse(localStorage.getItem(SETTINGS_KEY)!)).toMatchObject({ projectsDir: '/datos/proyectos', theme: 'dark' });
    expect(store.getState().project).toBeNull();
  });

  it('keeps the folder when the open project cannot be saved first', async () => {
    const store = freshStore();
    store.setState({ project: { id: 'p_1' } as never, closeProject: vi.fn(async () => false) });
    store.getState().setSettings({ projectsDir: '/otra' });
    await vi.waitFor(() => expect(store.getState().toasts).toHaveLength(1), CONDITION_MS);
    expect(store.getState().settings.projectsDir).not.toBe('/otra');
    expect(store.getState().project).not.toBeNull();
  });

  it('a tab writes only what it changes: what an older tab did not touch stays as another tab left it', () => {
    localStorage.setItem(SETTINGS_KEY, JSON.stringify({ projectsDir: '/datos' }));
    const older = freshStore();
    const other = freshStore();
    other.getState().setSettings({ defaultProvider: 'openai', prices: { 'gpt-5': { input: 1, output: 2 } } });
    other.getState().setSettings({ localModel: { ...other.getState().settings.localModel, python: '/venv/bin/python' } });
    older.getState().setSettings({ sidebarCollapsed: true });
    older.getState().setSettings({ theme: 'light' });
    const stored = JSON.parse(localStorage.getItem(SETTINGS_KEY)!);
    expect(stored).toMatchObject({
      projectsDir: '/datos',
      defaultProvider: 'openai',
      prices: { 'gpt-5': { input: 1, output: 2 } },
      localModel: { python: '/venv/bin/python' },
      sidebarCollapsed: true,
      theme: 'light',
    });
    expect(older.getState().settings).toEqual(stored);
  });

  it('follows the settings another tab stores; a new folder waits until the open project is saved and closed', async () => {
    vi.spyOn(storageApi, 'defaultProjectsDir').mockResolvedValue('/datos');
    const tab = freshStore();
    await runInit(tab);
    let close!: (closed: boolean) => void;
    const closeProject = vi.fn(
      () =>
        new Promise<boolean>((r) => {
          close = (closed) => {
            if (closed) tab.setState({ project: null });
            r(closed);
          };
        }),
    );
    tab.setState({ project: { id: 'p_1' } as never, closeProject });
    const otherTab = (fields: object) => {
      localStorage.setItem(SETTINGS_KEY, JSON.stringify({ ...JSON.parse(localStorage.getItem(SETTINGS_KEY)!), ...fields }));
      window.dispatchEvent(new StorageEvent('storage', { key: SETTINGS_KEY }));
    };

    otherTab({ theme: 'light', projectsDir: '/otra' });
    expect(tab.getState().settings).toMatchObject({ theme: 'light', projectsDir: '/datos' });
    otherTab({ defaultProvider: 'openai' });
    expect(tab.getState().settings).toMatchObject({ defaultProvider: 'openai', projectsDir: '/datos' });
    expect(closeProject).toHaveBeenCalledTimes(1);
    close(true);
    await vi.waitFor(() => expect(tab.getState().settings.projectsDir).toBe('/otra'), CONDITION_MS);
    expect(tab.getState().settings).toEqual(JSON.parse(localStorage.getItem(SETTINGS_KEY)!));
    expect(tab.getState().loadSummaries).toHaveBeenCalledTimes(2);

    // Not saved: the project stays in its folder and the tab says why.
    tab.setState({ project: { id: 'p_1' } as never, closeProject: vi.fn(async () => false) });
    otherTab({ projectsDir: '/tercera' });
    await vi.waitFor(() => expect(tab.getState().toasts.map((t) => t.kind)).toEqual(['error']), CONDITION_MS);
    expect(tab.getState().settings.projectsDir).toBe('/otra');

    // A running analysis keeps its project open and its folder until the tab takes the change later.
    const keepOpen = vi.fn(async () => {
      tab.setState({ project: null });
      return true;
    });
    tab.setState({ project: { id: 'p_1' } as never, closeProject: keepOpen, runner: { ...tab.getState().runner, active: true } });
    otherTab({ projectsDir: '/cuarta' });
    window.dispatchEvent(new Event('focus'));
    expect(keepOpen).not.toHaveBeenCalled();
    expect(tab.getState().settings.projectsDir).toBe('/otra');
    tab.setState({ runner: { ...tab.getState().runner, active: false } });
    window.dispatchEvent(new Event('focus'));
    await vi.waitFor(() => expect(tab.getState().settings.projectsDir).toBe('/cuarta'), CONDITION_MS);
  });

  it('setUser loads the projects list for a user only', () => {
    const store = freshStore();
    store.getState().setUser(null);
    expect(store.getState().loadSummaries).not.toHaveBeenCalled();
    store.getState().setUser({ email: 'a@b.c', name: 'Ana', method: 'password' });
    expect(store.getState().loadSummaries).toHaveBeenCalledTimes(1);
  });

  it('setRunner merges', () => {
    const store = freshStore();
    store.getState().setRunner({ analysisId: 'a_1', active: true });
    store.getState().setRunner({ pauseRequested: true });
    expect(store.getState().runner).toEqual({ analysisId: 'a_1', active: true, pauseRequested: true, cancelRequested: false });
  });
});

describe('init', () => {
  it('without a folder and a failing default shows the screens, the toast, and asks nothing else', async () => {
    vi.spyOn(storageApi, 'defaultProjectsDir').mockRejectedValue('permiso denegado');
    localStorage.setItem('vireta.session', JSON.stringify({ email: 'a@b.c', name: 'Ana', method: 'password' }));
    const store = freshStore();
    await runInit(store);
    const state = store.getState();
    expect(state.ready).toBe(true);
    expect(state.user?.name).toBe('Ana');
    expect(state.toasts.map((t) => [t.kind, t.text])).toEqual([
      ['error', 'No se pudo crear la carpeta de proyectos (permiso denegado). Elegí una en Configuración → Almacenamiento.'],
    ]);
    expect(state.loadSummaries).not.toHaveBeenCalled();
    expect(state.refreshKeyStatus).not.toHaveBeenCalled();
    expect(state.testKey).not.toHaveBeenCalled();
  });

  it('keeps the default folder and tests the keys still unknown', async () => {
    vi.spyOn(storageApi, 'defaultProjectsDir').mockResolvedValue('/home/ana/Vireta');
    const store = freshStore();
    store.setState({
      refreshKeyStatus: vi.fn(async () => {
        store.setState({ keyStatus: { gemini: 'valid', openai: 'unknown', anthropic: 'missing' } });
      }),
    });
    await runInit(store);
    const state = store.getState();
    expect(state.settings.projectsDir).toBe('/home/ana/Vireta');
    expect(JSON.parse(localStorage.getItem(SETTINGS_KEY)!).projectsDir).toBe('/home/ana/Vireta');
    expect(state.ready).toBe(true);
    expect(state.user).toBeNull();
    expect(state.loadSummaries).toHaveBeenCalledTimes(1);
    expect(vi.mocked(state.testKey).mock.calls).toEqual([['openai']]);
  });

  it('runs once', async () => {
    const spy = vi.spyOn(storageApi, 'defaultProjectsDir').mockResolvedValue('/x');
    const store = freshStore();
    await Promise.all([runInit(store), runInit(store)]);
    expect(spy).toHaveBeenCalledTimes(1);
  });
});

describe('saveThenExit', () => {
  it('exits after 6 s when the save never finishes', async () => {
    vi.useFakeTimers();
    const exit = vi.fn(async () => null);
    const done = saveThenExit(() => new Promise(() => undefined), exit);
    await vi.advanceTimersByTimeAsync(5999);
    expect(exit).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    await done;
    expect(exit).toHaveBeenCalledTimes(1);
  });

  it.each([
    { name: 'a finished save', save: async () => undefined },
    { name: 'a failed save', save: async () => Promise.reject(new Error('disco lleno')) },
  ])('exits at once after $name', async ({ save }) => {
    const exit = vi.fn(async () => null);
    await saveThenExit(save, exit);
    expect(exit).toHaveBeenCalledTimes(1);
  });
});
