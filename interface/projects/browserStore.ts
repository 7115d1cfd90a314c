// Where projects and images live outside the desktop shell: the browser's key-value
// database, one database per kind. The connection is opened on first use and opened
// again after it closes or fails to open (idb-keyval's createStore does both).

import { createStore, del, delMany, get, keys, set, values, type UseStore } from 'idb-keyval';
import { CodedError, interfaceError } from '../ground/errors';

/** The code of a save refused because the record stored is not the version it was made on. */
export const CONFLICT = 'CONFLICT';
/** The code of a save refused because the project is no longer where it was read from. */
export const GONE = 'GONE';
const NEWER_VERSION = 'otra pestaña o ventana de Vireta guardó este proyecto después de la versión que tiene esta; no se reemplazó';
const NO_VERSION = 'el proyecto ya no está en la carpeta de proyectos (se borró o se movió desde otra pestaña o ventana); no se guardó';

/** The version of a project in storage: gone, or its `updatedAt` as stored. */
export interface StoredVersion {
  gone?: boolean;
  updatedAt?: unknown;
}

/** The ids of the picture and document files a project has in storage. */
export interface ProjectFiles {
  images: string[];
  docs: string[];
}

function storedAt(record: unknown): unknown {
  return typeof record === 'object' && record !== null ? (record as { updatedAt?: unknown }).updatedAt : undefined;
}

let projects: UseStore | null = null;
let images: UseStore | null = null;
let docs: UseStore | null = null;

function projectStore(): UseStore {
  return (projects ??= createStore('morvantis-projects', 'projects'));
}

function imageStore(): UseStore {
  return (images ??= createStore('morvantis-images', 'images'));
}

// Stored PDFs live beside the images so that deleting a project can take them too.
export function docStore(): UseStore {
  return (docs ??= createStore('morvantis-docs', 'docs'));
}

const imageKey = (project: string, image: string) => `${project}/${image}`;

/** The ids after `prefix` of the keys a store holds under it. */
async function idsUnder(store: UseStore, prefix: string): Promise<string[]> {
  return (await keys(store)).filter((k): k is string => typeof k === 'string' && k.startsWith(prefix)).map((k) => k.slice(prefix.length));
}

async function deleteOwned(store: UseStore, prefix: string): Promise<void> {
  const owned = (await keys(store)).filter((k) => typeof k === 'string' && k.startsWith(prefix));
  await delMany(owned, store);
}

export const browserStore = {
  listProjects: (): Promise<unknown[]> => values(projectStore()),

  async readProject(id: string): Promise<unknown> {
    const value: unknown = await get(id, projectStore());
    if (value === undefined) throw interfaceError('No se pudo abrir el proyecto');
    return value;
  },

  writeProject(id: string, data: unknown, expectedUpdatedAt?: number): Promise<void> {
    if (expectedUpdatedAt === undefined) return set(id, data, projectStore());
    // The read and the write are one transaction: another tab's save of the project waits for it.
    return projectStore()(
      'readwrite',
      (store) =>
        new Promise<void>((resolve, reject) => {
          const read = store.get(id);
          read.onerror = () => reject(read.error ?? new Error('IndexedDB'));
          read.onsuccess = () => {
            const stored: unknown = read.result;
            if (storedAt(stored) !== expectedUpdatedAt) {
              reject(stored === undefined ? new CodedError(GONE, NO_VERSION) : new CodedError(CONFLICT, NEWER_VERSION));
              return;
            }
            const tx = store.transaction;
            tx.oncomplete = () => resolve();
            tx.onabort = tx.onerror = () => reject(tx.error ?? new Error('IndexedDB'));
            store.put(data, id);
          };
        }),
    );
  },

  async readVersion(id: string): Promise<StoredVersion> {
    const value: unknown = await get(id, projectStore());
    return value === undefined ? { gone: true } : { updatedAt: storedAt(value) };
  },

  async deleteProject(id: string): Promise<void> {
    await del(id, projectStore());
    // The "/" keeps images of a project whose id merely starts with this one.
    const prefix = `${id}/`;
    await deleteOwned(imageStore(), prefix);
    await deleteOwned(docStore(), prefix);
  },

  async listFiles(id: string): Promise<ProjectFiles> {
    if ((await get(id, projectStore())) === undefined) throw new CodedError(GONE, NO_VERSION);
    return { images: await idsUnder(imageStore(), `${id}/`), docs: await idsUnder(docStore(), `${id}/`) };
  },

  writeImage: (project: string, image: string, bytes: BlobPart): Promise<void> =>
    set(imageKey(project, image), new Blob([bytes], { type: 'image/png' }), imageStore()),

  async readImage(project: string, image: string): Promise<Blob> {
    const blob: unknown = await get(imageKey(project, image), imageStore());
    if (!(blob instanceof Blob)) throw interfaceError('No se encontró la imagen');
    return blob;
  },

  deleteImage: (project: string, image: string): Promise<void> => del(imageKey(project, image), imageStore()),

  async copyImage(fromProject: string, fromImage: string, toProject: string, toImage: string): Promise<void> {
    const blob: unknown = await get(imageKey(fromProject, fromImage), imageStore());
    if (blob !== undefined) await set(imageKey(toProject, toImage), blob, imageStore());
  },
};
