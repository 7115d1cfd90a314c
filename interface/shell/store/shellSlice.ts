import { setImageCacheRoot } from '../../images/imageCache';
import { loadSettings, writeSettings } from '../settings';
import { runInit } from './init';
import type { ShellSlice, SliceCreator } from './types';

export const IDLE_RUNNER = { analysisId: null, active: false, pauseRequested: false, cancelRequested: false };

export const createShellSlice: SliceCreator<ShellSlice> = (set, get, api) => ({
  ready: false,
  user: null,
  settings: loadSettings(),
  view: { kind: 'projects' },
  focus: {},
  online: typeof navigator === 'undefined' ? true : navigator.onLine,
  runner: IDLE_RUNNER,

  init: () => runInit(api),

  setUser: (user) => {
    set({ user });
    if (user) void get().loadSummaries();
  },

  setSettings: (patch) => {
    const settings = { ...get().settings, ...patch };
    writeSettings(settings);
    set({ settings });
    if (patch.projectsDir) {
      setImageCacheRoot(patch.projectsDir);
      set({ project: null });
      void get().loadSummaries();
    }
  },

  go: (view, focus) => {
    const { view: current, focus: currentFocus, save } = get();
    if (view.kind !== 'project' && save.status === 'dirty') void get().saveNow();
    if (view.kind === 'settings' && current.kind === 'project') set({ back: { view: current, focus: currentFocus } });
    set({ view, focus: focus ?? {} });
  },

  clearFocus: () => set({ focus: {} }),

  setRunner: (patch) => set({ runner: { ...get().runner, ...patch } }),
});
