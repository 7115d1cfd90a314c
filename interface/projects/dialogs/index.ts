// The file-dialog helpers the screens use. Each picks the dialog of the transport.

import { encodeHeader, invoke, IS_DESKTOP } from '../../ground/channel';
import { showOpenDialog, showSaveDialog } from './showDialog';

export { showOpenDialog, showSaveDialog } from './showDialog';
export type { DialogFilter, OpenOptions, SaveOptions } from './fileDialogModel';

export interface PickFilesOptions {
  multiple?: boolean;
  title?: string;
  extensions: string[];
}

/** The chosen files; a cancelled dialog gives an empty list. */
export async function pickFiles({ multiple = false, title, extensions }: PickFilesOptions): Promise<string[]> {
  const answer = await showOpenDialog({ title, multiple, filters: [{ name: 'Archivos', extensions }] });
  if (answer === null) return [];
  return Array.isArray(answer) ? answer : [answer];
}

export async function pickFolder(title: string): Promise<string | null> {
  const answer = await showOpenDialog({ title, directory: true });
  return Array.isArray(answer) ? (answer[0] ?? null) : answer;
}

export const DOWNLOAD_URL_LIFETIME_MS = 2000;

/** Writes the bytes where the user chooses; false when the dialog was cancelled. */
export async function saveBytesAs(fileName: string, bytes: Uint8Array | ArrayBuffer, extension: string, mime: string): Promise<boolean> {
  if (!IS_DESKTOP) {
    const url = URL.createObjectURL(new Blob([bytes as BlobPart], { type: mime }));
    const link = document.createElement('a');
    link.href = url;
    link.download = fileName;
    link.click();
    setTimeout(() => URL.revokeObjectURL(url), DOWNLOAD_URL_LIFETIME_MS);
    return true;
  }
  const path = await showSaveDialog({
    defaultPath: fileName,
    filters: [{ name: extension.toUpperCase(), extensions: [extension] }],
  });
  if (path === null) return false;
  await invoke('write_file', bytes, { headers: { 'x-path': encodeHeader(path) } });
  return true;
}

export async function pickProjectExportPath(proposedPath: string, extension: string): Promise<string | null> {
  return showSaveDialog({ defaultPath: proposedPath, filters: [{ name: 'Proyecto Vireta', extensions: [extension] }] });
}
