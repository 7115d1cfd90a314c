// Start-up of the interface: the steps run in a fixed order because later ones read
// what earlier ones set (the folder, the user, the key status).

import { failureText } from '../../ground/errors';
import type { StoreApi } from 'zustand';
import { checkSession, readSession } from '../../account/session';
import { setImageCacheRoot } from '../../images/imageCache';
import { storageApi } from '../../projects/storageApi';
import { PROVIDER_IDS, type ProviderId } from '../../providers/catalog';
import { onModelFallback } from '../../providers/modelFallback';
import { onStoredKeyAccepted } from '../../providers/relay';
import { invoke, IS_DESKTOP, listen, tookNewAddress } from '../../ground/channel';
import { watchUnsaved, type UnsavedKeeper } from '../../projects/unsavedKeeper';
import { SETTINGS_KEY, writeSettingsPatch } from '../../settings/appSettings';
import type { AppState } from '../../ground/store/types';

export const CLOSE_SAVE_LIMIT_MS = 6000;
/** How often a close still keeping changes asks the native side for more time (each gives 60 s). */
export const CLOSE_HOLD_EVERY_MS = 2000;

let started = false;

/** Saves (waiting at most the limit) and then lets the native side exit, whatever the save did. */
export async function saveThenExit(saveNow: () => Promise<void>, exit: () => Promise<unknown>, limitMs = CLOSE_SAVE_LIMIT_MS): Promise<void> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const limit = new Promise<void>((resolve) => (timer = setTimeout(resolve, limitMs)));
  await Promise.race([saveNow().catch(() => undefined), limit]);
  clearTimeout(timer);
  await exit().catch(() => undefined);
}

/**
 * The window's close with changes not yet on disk. The save goes first, and the process
 * ends as soon as it has landed. A save that fails, or has not landed within the limit (a
 * large record on a loaded machine), has the changes kept in the browser's database too,
 * and whichever of the two is done first ends the wait; a copy no longer needed is called
 * off. The native side waits while this page works (its main thread busy with a large
 * record is not counted) and while it holds, up to its own limit. The next start offers
 * what is kept when the project opens.
 */
export async function closeKeeping(
  keeper: Pick<UnsavedKeeper, 'keepAtClose' | 'settled'>,
  saveNow: () => Promise<void>,
  saved: () => boolean,
  call: (command: 'app_close_hold' | 'app_exit') => Promise<unknown>,
  limitMs = CLOSE_SAVE_LIMIT_MS,
): Promise<void> {
  const hold = () => call('app_close_hold').catch(() => undefined);
  // The first hold is answered before the save starts: it tells the user the close waits.
  await Promise.race([hold(), new Promise((resolve) => setTimeout(resolve, CLOSE_HOLD_EVERY_MS))]);
  const holding = setInterval(() => void hold(), CLOSE_HOLD_EVERY_MS);
  try {
    const save = saveNow().catch(() => undefined);
    let timer: ReturnType<typeof setTimeout> | undefined;
    await Promise.race([save, new Promise((resolve) => (timer = setTimeout(resolve, limitMs)))]);
    clearTimeout(timer);
    if (!saved()) {
      const landed = save.then(() => (saved() ? undefined : new Promise<void>(() => undefined)));
      await Promise.race([landed, keeper.keepAtClose()]);
    }
    // A copy called off by the save still has its removal to finish, or it would be offered as left behind.
    await keeper.settled();
  } finally {
    clearInterval(holding);
  }
  await call('app_exit').catch(() => undefined);
}

export const NOT_KEPT_FOR_NEW_ADDRESS =
  'Los cambios sin guardar no entran en el almacenamiento de este navegador: guardalos en un archivo antes de abrir la dirección nueva.';

/** Online tracking, the close handshake, the save on unload and the changes no save can write. */
function registerPageLifecycle(store: StoreApi<AppState>): void {
  const { getState: get, setState: set } = store;
  const keeper = watchUnsaved(store);
  window.addEventListener('online', () => set({ online: true }));
  window.addEventListener('offline', () => set({ online: false }));
  // Another tab's change of the settings (a tab's own writes send no event to itself).
  window.addEventListener('storage', (e) => {
    if (e.key === SETTINGS_KEY || e.key === null) get().followStoredSettings();
  });
  window.addEventListener('focus', () => get().followStoredSettings());
  if (IS_DESKTOP) {
    listen('app-close-requested', () => {
      const { project, save } = get();
      if (project && save.status !== 'saved')
        void closeKeeping(
          keeper,
          () => get().saveNow(),
          () => get().save.status === 'saved',
          (command) => invoke(command),
        );
      else
        void saveThenExit(
          () => get().saveNow(),
          () => invoke('app_exit'),
        );
    });
  }
  window.addEventListener('beforeunload', (event) => {
    // Saved first: a save that fails before it reaches the disk has failed by the time it returns.
    if (get().save.status === 'dirty') void get().saveNow();
    // Changes kept nowhere the next page can read: the browser asks before the page goes.
    if (keeper.wouldLose()) event.preventDefault();
  });
  // The new address pasted into a tab of an earlier run: the page starts again under it, as
  // it would when loaded there, once the open project's unsaved changes are kept for that start.
  window.addEventListener('hashchange', () => {
    if (!tookNewAddress()) return;
    void keeper.keepBeforeReload().then((kept) => {
      if (kept) location.reload();
      else get().toast(NOT_KEPT_FOR_NEW_ADDRESS, 'error');
    });
  });
}

export async function runInit(store: StoreApi<AppState>): Promise<void> {
  if (started) return;
  started = true;
  const { getState: get, setState: set } = store;

  let settings = get().settings;
  if (!settings.projectsDir) {
    try {
      settings = writeSettingsPatch({ projectsDir: await storageApi.defaultProjectsDir() }, settings);
    } catch (err) {
      // The user can still choose a folder and open a project in this run, so closing
      // must save even on this path.
      registerPageLifecycle(store);
      set({ settings, user: readSession(), ready: true });
      get().toast(`No se pudo crear la carpeta de proyectos (${failureText(err)}). Elegí una en Configuración → Almacenamiento.`, 'error');
      return;
    }
  }

  setImageCacheRoot(settings.projectsDir);

  registerPageLifecycle(store);

  set({ settings, user: readSession(), ready: true });

  void checkSession(get().user).then(
    (result) => {
      const user = get().user;
      if (result !== 'expired' || !user?.server) return;
      if (user.offline) {
        get().toast('Volvió la conexión: entrá de nuevo una vez para renovar tu cuenta en el servidor.', 'info');
      } else {
        get().toast('Tu sesión en el servidor de cuentas venció o se cerró en otro equipo. Iniciá sesión de nuevo.', 'error');
      }
      void get().logout();
    },
    () => undefined,
  );

  onModelFallback((provider: ProviderId, oldModel, newModel) => {
    const state = get();
    if (state.settings.models[provider] === oldModel) {
      state.setSettings({ models: { ...state.settings.models, [provider]: newModel } });
    }
    const project = get().project;
    if (project && project.provider === provider && project.model === oldModel) {
      get().updateProject((p) => ({ ...p, model: newModel }));
    }
    get().toast(`El modelo ${oldModel} ya no está disponible: se usa ${newModel}`, 'info');
  });

  onStoredKeyAccepted((provider) => get().storedKeyCall(provider));

  await Promise.all([get().loadSummaries(), get().refreshKeyStatus()]);

  if (navigator.onLine) {
    for (const provider of PROVIDER_IDS) {
      if (get().keyStatus[provider] === 'unknown') void get().testKey(provider);
    }
  }
}

/** Lets tests run start-up again on a fresh store. */
export function resetInitForTests(): void {
  started = false;
}
