import type { AppSettings } from '../../settings/appSettings';
import { setImageCacheRoot } from '../../images/imageCache';
import { loadSettings, readStoredSettings, writeSettingsPatch } from '../../settings/appSettings';
import { runInit } from './init';
import type { SessionUser } from '../../account/session';
import type { Focus, RunnerState, SliceCreator, View } from '../../ground/store/types';

export interface ShellSlice {
  ready: boolean;
  user: SessionUser | null;
  settings: AppSettings;
  view: View;
  focus: Focus;
  back?: { view: View; focus: Focus };
  online: boolean;
  runner: RunnerState;
  init: () => Promise<void>;
  setUser: (user: SessionUser | null) => void;
  setSettings: (patch: Partial<AppSettings>) => void;
  /** Takes the settings another tab stored. */
  followStoredSettings: () => void;
  go: (view: View, focus?: Focus) => void;
  clearFocus: () => void;
  setRunner: (patch: Partial<RunnerState>) => void;
}

export const GONE_SET_ASIDE =
  'El proyecto que estaba abierto ya no está donde se leyó: sus cambios sin guardar quedaron en este navegador. ' +
  'Se ofrecen al abrirlo desde la carpeta nueva, o en la lista de proyectos si no está en ella.';
export const GONE_NOT_KEPT =
  'Los cambios sin guardar del proyecto abierto no entran en el almacenamiento de este navegador: guardalos en un archivo antes de cambiar de carpeta.';

export const IDLE_RUNNER = { analysisId: null, active: false, pauseRequested: false, cancelRequested: false };

export const createShellSlice: SliceCreator<ShellSlice> = (set, get, api) => {
  let closingForFolder = false;

  /**
   * Makes settings already stored this tab's. The folder is taken only once the open project
   * is saved and closed, since it is saved into the folder it came from; until then the tab
   * keeps its folder and takes the rest.
   */
  const takeStored = (stored: AppSettings, reloadList: boolean) => {
    const current = get().settings;
    const newFolder = Boolean(stored.projectsDir) && stored.projectsDir !== current.projectsDir;
    if (!newFolder || !get().project) {
      set({ settings: stored });
      if (newFolder || reloadList) {
        setImageCacheRoot(stored.projectsDir);
        void get().loadSummaries();
      }
      return;
    }
    set({ settings: { ...stored, projectsDir: current.projectsDir } });
    // A running analysis writes into the open project: the folder waits for its end (the next
    // change stored, or the tab's next focus).
    if (closingForFolder || get().runner.active) return;
    closingForFolder = true;
    void get()
      .closeProject()
      .then((closed) => {
        closingForFolder = false;
        if (closed) takeStored(readStoredSettings() ?? stored, false);
        else
          get().toast(
            'Otra pestaña cambió la carpeta de proyectos, pero el proyecto abierto todavía no está guardado: sigue en la carpeta anterior.',
            'error',
          );
      });
  };

  return {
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
      // Only the changed fields are written, over what is stored: a change made in another tab
      // since this one read the settings is kept.
      const apply = () => takeStored(writeSettingsPatch(patch, get().settings), Boolean(patch.projectsDir));
      // The open project is saved into the folder it came from before the folder
      // changes: closing it unsaved would lose the last edits.
      if (!patch.projectsDir || !get().project) return apply();
      // A project whose place is gone can never be saved there: it is let go with its
      // changes kept in this browser, offered where it opens again or on the projects screen.
      const gone = get().save.gone === true;
      void (gone ? get().setAsideGoneProject() : get().closeProject()).then((closed) => {
        if (closed) {
          apply();
          if (gone) get().toast(GONE_SET_ASIDE, 'ok');
        } else
          get().toast(
            gone ? GONE_NOT_KEPT : 'El proyecto abierto todavía no está guardado: esperá a que se guarde antes de cambiar de carpeta.',
            'error',
          );
      });
    },

    followStoredSettings: () => {
      const stored = readStoredSettings();
      if (stored && JSON.stringify(stored) !== JSON.stringify(get().settings)) takeStored(stored, false);
    },

    go: (view, focus) => {
      const { view: current, focus: currentFocus, save, projectDraft } = get();
      if (view.kind !== 'project' && save.status === 'dirty') void get().saveNow();
      if (view.kind === 'settings' && current.kind === 'project') set({ back: { view: current, focus: currentFocus } });
      // The new project draft waits for the way back from the settings to where its dialog
      // was; any other step drops it, so the dialog never opens again unasked later.
      if (projectDraft && view.kind !== 'settings' && (current.kind !== 'settings' || projectDraft.on !== view.kind)) set({ projectDraft: null });
      set({ view, focus: focus ?? {} });
    },

    clearFocus: () => set({ focus: {} }),

    setRunner: (patch) => set({ runner: { ...get().runner, ...patch } }),
  };
};
