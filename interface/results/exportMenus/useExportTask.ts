// One export at a time from a button: its running state, its progress and the toasts that
// tell how it ended.

import { useCallback, useRef, useState } from 'react';
import { errorText } from '../../ground/errors';
import { useAppStore } from '../../ground/store';

export interface ExportProgress {
  done: number;
  total: number;
}

/** Reports progress; answers true when saved, false when the save dialog was cancelled. */
export type ExportTask = (onProgress: (done: number, total: number) => void) => Promise<boolean>;

export function useExportTask() {
  const toast = useAppStore((s) => s.toast);
  const [busy, setBusy] = useState(false);
  const [progress, setProgress] = useState<ExportProgress | null>(null);
  const running = useRef(false);

  const run = useCallback(
    async (task: ExportTask, savedText: string) => {
      if (running.current) return;
      running.current = true;
      setBusy(true);
      setProgress(null);
      try {
        if (await task((done, total) => setProgress({ done, total }))) toast(savedText, 'ok');
      } catch (error) {
        toast(`No se pudo exportar: ${errorText(error)}`, 'error');
      } finally {
        running.current = false;
        setBusy(false);
        setProgress(null);
      }
    },
    [toast],
  );
  return { busy, progress, run };
}

export function progressText(progress: ExportProgress | null): string | null {
  return progress && progress.total > 0 ? `Exportando ${progress.done} / ${progress.total}` : null;
}
