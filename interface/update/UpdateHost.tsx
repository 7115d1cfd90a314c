import { useEffect, useRef, useState } from 'react';
import { useAppStore } from '../ground/store';
import { errorText, interfaceError } from '../ground/errors';
import { AUTO_CHECK_DELAY_MS, autoCheckUpdates, relaunchApp, UPDATE_EVENT, type UpdateCheckResult, type UpdateInfo } from './updateCheck';
import { UpdateDialog, type UpdateDialogState } from './UpdateDialog';

export const SAVE_FAILED = 'No se pudo guardar el proyecto…';
const INSTALL_FAILED = 'No se pudo instalar la actualización: ';

// `saveNow` never rejects: a failed save only sets the save status, so the
// status is what says whether the open project is on disk.
async function saveOpenProject(): Promise<void> {
  await useAppStore.getState().saveNow();
  const { save } = useAppStore.getState();
  if (save.status !== 'saved') throw interfaceError(save.error ? `${SAVE_FAILED} (${save.error})` : SAVE_FAILED);
}

export function UpdateHost() {
  const [state, setState] = useState<UpdateDialogState | { kind: 'unsupported' } | null>(null);
  const runnerActive = useAppStore((s) => s.runner.active);
  // Set before the save is awaited, so a second click cannot start a second installation.
  const busy = useRef(false);

  useEffect(() => {
    const onUpdate = (e: Event) => setState((e as CustomEvent<UpdateCheckResult>).detail);
    window.addEventListener(UPDATE_EVENT, onUpdate);
    const timer = setTimeout(() => void autoCheckUpdates(), AUTO_CHECK_DELAY_MS);
    return () => {
      window.removeEventListener(UPDATE_EVENT, onUpdate);
      clearTimeout(timer);
    };
  }, []);

  if (!state || state.kind === 'unsupported') return null;

  const close = () => setState((s) => (s?.kind === 'installing' ? s : null));

  const install = async (info: UpdateInfo) => {
    if (busy.current || useAppStore.getState().runner.active) return;
    busy.current = true;
    setState({ kind: 'installing', info, progress: 0 });
    try {
      await saveOpenProject();
      await info.install((progress) => setState({ kind: 'installing', info, progress }));
      setState({ kind: 'ready', info });
    } catch (err) {
      setState({ kind: 'error', message: INSTALL_FAILED + errorText(err) });
    } finally {
      busy.current = false;
    }
  };

  // The relaunch is never held back for saving, so the project is saved (and
  // the save checked) once more right before it.
  const restart = async () => {
    if (busy.current) return;
    busy.current = true;
    try {
      await saveOpenProject();
      await relaunchApp();
    } catch (err) {
      setState({ kind: 'error', message: errorText(err) });
    } finally {
      busy.current = false;
    }
  };

  return (
    <UpdateDialog
      state={state}
      runnerActive={runnerActive}
      onClose={close}
      onInstall={(info) => void install(info)}
      onRestart={() => void restart()}
    />
  );
}
