// Open and save dialogs by transport: GTK's native dialogs in the window, the in-page
// dialog in serve mode. Both answer alike, and both leave the chosen paths recorded by
// the native side, which accepts only recorded paths for archives and exported files.

import { invoke, TRANSPORT } from '../../ground/channel';
import { hostCount, requestOpen, requestSave } from './dialogHost';
import type { OpenAnswer, OpenOptions, SaveAnswer, SaveOptions } from './fileDialogModel';
import { interfaceError } from '../../ground/errors';

export const DIALOGS_UNAVAILABLE = 'Los diálogos de archivos solo están disponibles en la app de escritorio';

let selfMounted = false;

async function ensureHost(): Promise<void> {
  if (hostCount() > 0 || selfMounted) return;
  selfMounted = true;
  const { mountFileDialogHost } = await import('./FileDialogHost');
  mountFileDialogHost();
}

export async function showOpenDialog(options: OpenOptions): Promise<OpenAnswer> {
  if (TRANSPORT === 'window') return invoke<OpenAnswer>('dialog.open', { ...options });
  if (TRANSPORT !== 'serve') throw interfaceError(DIALOGS_UNAVAILABLE);
  const answer = requestOpen(options);
  await ensureHost();
  return answer;
}

export async function showSaveDialog(options: SaveOptions): Promise<SaveAnswer> {
  if (TRANSPORT === 'window') return invoke<SaveAnswer>('dialog.save', { ...options });
  if (TRANSPORT !== 'serve') throw interfaceError(DIALOGS_UNAVAILABLE);
  const answer = requestSave(options);
  await ensureHost();
  return answer;
}
