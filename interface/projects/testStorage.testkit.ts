// A storage double for the project tests: projects in a map, and writes that either
// finish at once or wait until the test settles them.

import { vi } from 'vitest';
import { storageApi, type ProjectFiles } from './storageApi';

interface HeldWrite {
  id: string;
  data: unknown;
  resolve: () => void;
  reject: (text: string) => void;
}

export function fakeStorage() {
  const disk = new Map<string, unknown>();
  const held: HeldWrite[] = [];
  const writes: { id: string; data: unknown }[] = [];
  /** The picture and document files of each project; none unless a test puts them here. */
  const files = new Map<string, ProjectFiles>();
  let holdWrites = false;
  const spies = {
    listProjects: vi.spyOn(storageApi, 'listProjects').mockImplementation(async () => [...disk.values()]),
    readProject: vi.spyOn(storageApi, 'readProject').mockImplementation(async (_root, id) => {
      if (!disk.has(id)) throw `No se pudo abrir el proyecto: ${id}`;
      return structuredClone(disk.get(id));
    }),
    writeProject: vi.spyOn(storageApi, 'writeProject').mockImplementation((_root, id, data, expectedUpdatedAt) => {
      writes.push({ id, data });
      // As the native side: a save replaces only the version it was made on.
      if (expectedUpdatedAt !== undefined && (disk.get(id) as { updatedAt?: unknown } | undefined)?.updatedAt !== expectedUpdatedAt) {
        return Promise.reject(disk.has(id) ? 'CONFLICT: otra versión' : 'GONE: no está');
      }
      if (!holdWrites) {
        disk.set(id, structuredClone(data));
        return Promise.resolve();
      }
      return new Promise<void>((resolve, reject) => {
        held.push({
          id,
          data,
          resolve: () => {
            disk.set(id, structuredClone(data));
            resolve();
          },
          reject,
        });
      });
    }),
    readVersion: vi
      .spyOn(storageApi, 'readVersion')
      .mockImplementation(async (_root, id) => (disk.has(id) ? { updatedAt: (disk.get(id) as { updatedAt?: unknown }).updatedAt } : { gone: true })),
    listFiles: vi.spyOn(storageApi, 'listFiles').mockImplementation(async (_root, id) => {
      if (!disk.has(id)) throw 'GONE: no está';
      return structuredClone(files.get(id) ?? { images: [], docs: [] });
    }),
    writeContext: vi.spyOn(storageApi, 'writeContext').mockResolvedValue('/p/CONTEXTO.md'),
    deleteProject: vi.spyOn(storageApi, 'deleteProject').mockImplementation(async (_root, id) => {
      disk.delete(id);
    }),
    copyImage: vi.spyOn(storageApi, 'copyImage').mockResolvedValue(undefined),
    exportProject: vi.spyOn(storageApi, 'exportProject').mockResolvedValue(undefined),
    importProject: vi.spyOn(storageApi, 'importProject'),
  };
  return {
    disk,
    files,
    writes,
    spies,
    /** From now on writes wait for resolveWrite/rejectWrite. */
    hold(): void {
      holdWrites = true;
    },
    release(): void {
      holdWrites = false;
    },
    heldCount: () => held.length,
    resolveWrite(): void {
      held.shift()!.resolve();
    },
    rejectWrite(text: string): void {
      held.shift()!.reject(text);
    },
  };
}
