// Looking for a new version: by itself some seconds after start-up, at most
// every six hours, or when the user asks from the Help menu. Other code reaches
// the dialog only through the window event `vireta:update`.

import { IS_DESKTOP } from '../ground/channel';
import { errorText } from '../ground/errors';
import { progressReporter, type Progress } from './progress';

export const UPDATE_EVENT = 'vireta:update';
export const LAST_CHECK_KEY = 'vireta.updates.lastCheck';
export const UPDATE_CHECK_INTERVAL_MS = 21_600_000;
export const AUTO_CHECK_DELAY_MS = 8000;

export interface UpdateInfo {
  version: string;
  currentVersion: string;
  /** "" when the release has none. */
  notes: string;
  date: string;
  /** The update server's host. */
  host: string;
  install: (onProgress: (progress: Progress) => void) => Promise<void>;
}

export type UpdateCheckResult =
  { kind: 'checking' } | { kind: 'none' } | { kind: 'update'; info: UpdateInfo } | { kind: 'error'; message: string } | { kind: 'unsupported' };

/**
 * Whether the automatic check is due. Absent or unreadable times count as never;
 * a time in the future (a clock once set ahead) counts as stale, or it would stop
 * the checks until six hours after that time.
 */
export function isCheckDue(stored: string | null, now: number): boolean {
  const last = Number(stored ?? 0);
  if (!Number.isFinite(last)) return true;
  const age = now - last;
  return age < 0 || age >= UPDATE_CHECK_INTERVAL_MS;
}

export function sendUpdateEvent(result: UpdateCheckResult): void {
  window.dispatchEvent(new CustomEvent<UpdateCheckResult>(UPDATE_EVENT, { detail: result }));
}

export async function runUpdateCheck(): Promise<UpdateCheckResult> {
  if (!IS_DESKTOP) return { kind: 'unsupported' };
  try {
    const api = await import('./updaterApi');
    const update = await api.check();
    try {
      localStorage.setItem(LAST_CHECK_KEY, String(Date.now()));
    } catch {
      // A check that worked stays good even when its time cannot be kept.
    }
    if (!update) return { kind: 'none' };
    const info: UpdateInfo = {
      version: update.version,
      currentVersion: update.currentVersion,
      notes: update.notes ?? '',
      date: update.date,
      host: update.host,
      install: (onProgress) => update.downloadAndInstall(progressReporter(onProgress)),
    };
    return { kind: 'update', info };
  } catch (err) {
    return { kind: 'error', message: errorText(err) };
  }
}

export async function autoCheckUpdates(): Promise<void> {
  if (!IS_DESKTOP) return;
  let stored: string | null;
  try {
    stored = localStorage.getItem(LAST_CHECK_KEY);
  } catch {
    stored = null;
  }
  if (!isCheckDue(stored, Date.now())) return;
  const result = await runUpdateCheck();
  if (result.kind === 'update') sendUpdateEvent(result);
}

export async function checkForUpdatesNow(): Promise<void> {
  sendUpdateEvent({ kind: 'checking' });
  sendUpdateEvent(await runUpdateCheck());
}

export async function relaunchApp(): Promise<void> {
  const api = await import('./updaterApi');
  await api.relaunch();
}
