// The native calls behind the in-page dialog's folder view.

import { invoke } from '../../ground/channel';
import type { Listing } from './fileDialogModel';

/** The folder listing of the in-page dialog; no path lists the home folder. */
export function listFolder(path?: string): Promise<Listing> {
  return invoke<Listing>('dialog.list', path === undefined ? {} : { path });
}

/** Records the user's choice with the native side; answers the normalised paths. */
export function choosePaths(paths: string[]): Promise<string[]> {
  return invoke<string[]>('dialog.choose', { paths });
}
