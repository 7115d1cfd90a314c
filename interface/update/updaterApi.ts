// The native updater's page interface, loaded on first use.

import { invoke, listen } from '../ground/channel';
import type { DownloadEvent } from './progress';

export const DOWNLOAD_EVENT = 'updater-download';

export interface NativeUpdate {
  version: string;
  currentVersion: string;
  date: string;
  notes: string;
  /** The update server's host, named in the dialog. */
  host: string;
  /** Downloads, verifies and installs the package, reporting the download's events. */
  downloadAndInstall: (onEvent: (e: DownloadEvent) => void) => Promise<void>;
}

type CheckAnswer = Omit<NativeUpdate, 'downloadAndInstall'>;

let downloads = 0;

async function downloadAndInstall(version: string, onEvent: (e: DownloadEvent) => void): Promise<void> {
  const id = `${Date.now().toString(36)}-${++downloads}`;
  const stop = listen(DOWNLOAD_EVENT, (payload) => {
    const { id: of, ...event } = payload as DownloadEvent & { id: string };
    if (of === id) onEvent(event as DownloadEvent);
  });
  try {
    await invoke('updater.download_and_install', { id, version });
  } finally {
    stop();
  }
}

/** The update the server offers, or null when there is nothing newer. */
export async function check(): Promise<NativeUpdate | null> {
  const answer = await invoke<CheckAnswer | null>('updater.check');
  if (!answer) return null;
  return { ...answer, downloadAndInstall: (onEvent) => downloadAndInstall(answer.version, onEvent) };
}

export async function relaunch(): Promise<void> {
  await invoke('process.relaunch');
}
