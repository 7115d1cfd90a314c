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
    const apply = () => {
      const settings = { ...get().settings, ...patch };
      writeSettings(settings);
      set({ settings });
      if (patch.projectsDir) {
        setImageCacheRoot(patch.projectsDir);
        void get().loadSummaries();
      }
    };
    // The open project is saved into the folder it came from before the folder
    // changes: closing it unsaved would lose the last edits.
    if (!patch.projectsDir || !get().project) return apply();
    void get().closeProject().then((closed) => {
      if (closed) apply();
      else
        get().toast(
          'El proyecto abierto todavía no está guardado: esperá a que se guarde antes de cambiar de carpeta.',
          'error',
        );
    });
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
