// The file-dialog helpers the screens use. Each picks the dialog of the transport.

import { encodeHeader, invoke, IS_DESKTOP } from '../../ground/channel';
import { inFolder, lastExportFolder, lastImportFolder, rememberExportFolder, rememberImportFolder } from './lastFolder';
import { showOpenDialog, showSaveDialog } from './showDialog';

export { showOpenDialog, showSaveDialog } from './showDialog';
export type { DialogFilter, OpenOptions, SaveOptions } from './fileDialogModel';

export interface PickFilesOptions {
  multiple?: boolean;
  title?: string;
  extensions: string[];
}

/** The chosen files; a cancelled dialog gives an empty list. The dialog opens where the last import was taken from. */
export async function pickFiles({ multiple = false, title, extensions }: PickFilesOptions): Promise<string[]> {
  const folder = lastImportFolder();
  const answer = await showOpenDialog({
    title,
    multiple,
    filters: [{ name: 'Archivos', extensions }],
    ...(folder ? { defaultPath: inFolder(folder, '') } : {}),
  });
  if (answer === null) return [];
  const paths = Array.isArray(answer) ? answer : [answer];
  if (paths.length > 0) rememberImportFolder(paths[0]);
  return paths;
}

/**
 * The browser's own file picker, outside the desktop: a hidden multiple file input that
 * accepts `accept` (the input's accept list). A closed picker gives an empty list.
 */
export function pickFilesInBrowser(accept: string): Promise<File[]> {
  return new Promise((resolve) => {
    const input = document.createElement('input');
    input.type = 'file';
    input.multiple = true;
    input.accept = accept;
    input.style.display = 'none';
    const finish = (files: File[]) => {
      input.remove();
      resolve(files);
    };
    input.addEventListener('change', () => finish(Array.from(input.files ?? [])));
    input.addEventListener('cancel', () => finish([]));
    document.body.appendChild(input);
    input.click();
  });
}

export async function pickFolder(title: string): Promise<string | null> {
  const answer = await showOpenDialog({ title, directory: true });
  return Array.isArray(answer) ? (answer[0] ?? null) : answer;
}

export const DOWNLOAD_URL_LIFETIME_MS = 2000;

/**
 * Writes the bytes where the user chooses; false when the dialog was cancelled. The dialog
 * proposes the folder of the project's last export.
 */
export async function saveBytesAs(
  fileName: string,
  bytes: Uint8Array | ArrayBuffer,
  extension: string,
  mime: string,
  projectId?: string,
): Promise<boolean> {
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
    defaultPath: inFolder(lastExportFolder(projectId), fileName),
    filters: [{ name: extension.toUpperCase(), extensions: [extension] }],
  });
  if (path === null) return false;
  // Remembered once chosen: a failed write is usually about the file, and the folder is still the one wanted.
  rememberExportFolder(path, projectId);
  await invoke('write_file', bytes, { headers: { 'x-path': encodeHeader(path) } });
  return true;
}

export async function pickProjectExportPath(fileName: string, extension: string, projectId?: string): Promise<string | null> {
  const path = await showSaveDialog({
    defaultPath: inFolder(lastExportFolder(projectId), fileName),
    filters: [{ name: 'Proyecto Vireta', extensions: [extension] }],
  });
  if (path !== null) rememberExportFolder(path, projectId);
  return path;
}
