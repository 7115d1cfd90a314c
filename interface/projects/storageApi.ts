// The one way the interface reaches project storage. On the desktop every method is
// one native command whose answer or error text passes through unchanged; in a plain
// browser projects and images live in the browser's database.

import { encodeHeader, invoke, IS_DESKTOP } from '../ground/channel';
import { browserStore } from './browserStore';

/** The code of a save refused because the record on disk is not the version it was made on (both stores use it). */
export { CONFLICT, GONE } from './browserStore';
/** The code of a save refused because the record on disk is there but cannot be read (desktop only). */
export const DAMAGED = 'DAMAGED';
/** The code of a projects folder that is not there: one the user chose is never made again empty (desktop only). */
export const NO_FOLDER = 'NO_FOLDER';
import type { ProjectFiles, StoredVersion } from './browserStore';
export type { ProjectFiles };
import { interfaceError } from '../ground/errors';

export const BROWSER_PROJECTS_DIR = 'navegador://Vireta';

/** The extension of project archives. */
export const PROJECT_FILE_EXT = 'vireta';

const ARCHIVES_DESKTOP_ONLY = 'Los archivos de proyecto solo están disponibles en la app de escritorio';

export const storageApi = {
  async defaultProjectsDir(): Promise<string> {
    if (!IS_DESKTOP) return BROWSER_PROJECTS_DIR;
    return invoke<string>('default_projects_dir');
  },

  /** Every project value of the folder; broken folders come as {id, _broken}. */
  async listProjects(root: string): Promise<unknown[]> {
    if (!IS_DESKTOP) return browserStore.listProjects();
    return invoke<unknown[]>('list_projects', { root });
  },

  async readProject(root: string, id: string): Promise<unknown> {
    if (!IS_DESKTOP) return browserStore.readProject(id);
    return invoke('read_project', { root, id });
  },

  /** Only the version on disk: whether the project is still there, and its `updatedAt`. */
  async readVersion(root: string, id: string): Promise<StoredVersion> {
    if (!IS_DESKTOP) return browserStore.readVersion(id);
    return invoke<StoredVersion>('read_project', { root, id, versionOnly: true });
  },

  /**
   * With `expectedUpdatedAt` (the `updatedAt` of the version the changes were made on), the
   * record on disk is replaced only while it is still that version; another one refuses
   * the write with `CONFLICT`. Without it, whatever is there is replaced; so too when the
   * version had no time of its own (a record written by hand), which nothing can tell apart.
   */
  async writeProject(root: string, id: string, data: unknown, expectedUpdatedAt?: number): Promise<void> {
    const expected = typeof expectedUpdatedAt === 'number' && Number.isFinite(expectedUpdatedAt) ? expectedUpdatedAt : undefined;
    if (!IS_DESKTOP) return browserStore.writeProject(id, data, expected);
    await invoke('write_project', expected === undefined ? { root, id, data } : { root, id, data, expectedUpdatedAt: expected });
  },

  /** The written file's path; null where there is no file. */
  async writeContext(root: string, id: string, text: string): Promise<string | null> {
    if (!IS_DESKTOP) return null;
    return invoke<string>('write_context', { root, id, text });
  },

  async deleteProject(root: string, id: string): Promise<void> {
    if (!IS_DESKTOP) return browserStore.deleteProject(id);
    await invoke('delete_project', { root, id });
  },

  /** The ids of the picture and document files the project has on disk; `GONE` when the project is not there. */
  async listFiles(root: string, id: string): Promise<ProjectFiles> {
    if (!IS_DESKTOP) return browserStore.listFiles(id);
    return invoke<ProjectFiles>('list_project_files', { root, id });
  },

  async writeImage(root: string, project: string, image: string, bytes: ArrayBuffer | Uint8Array): Promise<void> {
    if (!IS_DESKTOP) return browserStore.writeImage(project, image, bytes as BlobPart);
    await invoke('write_image', bytes, {
      headers: { 'x-root': encodeHeader(root), 'x-project': encodeHeader(project), 'x-image': encodeHeader(image) },
    });
  },

  async readImage(root: string, project: string, image: string): Promise<Blob> {
    if (!IS_DESKTOP) return browserStore.readImage(project, image);
    const bytes = await invoke<ArrayBuffer>('read_image', { root, project, image });
    return new Blob([bytes], { type: 'image/png' });
  },

  async deleteImage(root: string, project: string, image: string): Promise<void> {
    if (!IS_DESKTOP) return browserStore.deleteImage(project, image);
    await invoke('delete_image', { root, project, image });
  },

  async copyImage(root: string, fromProject: string, fromImage: string, toProject: string, toImage: string): Promise<void> {
    if (!IS_DESKTOP) return browserStore.copyImage(fromProject, fromImage, toProject, toImage);
    await invoke('copy_image', { root, fromProject, fromImage, toProject, toImage });
  },

  async exportProject(root: string, id: string, dest: string): Promise<void> {
    if (!IS_DESKTOP) throw interfaceError(ARCHIVES_DESKTOP_ONLY);
    await invoke('export_project', { root, id, dest });
  },

  /** A file the user picked in an open dialog; a larger one than `maxBytes` is refused before it is read. */
  async readPickedFile(path: string, maxBytes: number): Promise<Uint8Array> {
    if (!IS_DESKTOP) throw interfaceError(ARCHIVES_DESKTOP_ONLY);
    return new Uint8Array(await invoke<ArrayBuffer>('read_local_file', { path, maxBytes }));
  },

  /** The archive's project record, not yet written: the caller normalises and writes it. */
  async importProject(root: string, src: string, newId: string): Promise<unknown> {
    if (!IS_DESKTOP) throw interfaceError(ARCHIVES_DESKTOP_ONLY);
    return invoke('import_project', { root, src, newId });
  },
};

export type StorageApi = typeof storageApi;
