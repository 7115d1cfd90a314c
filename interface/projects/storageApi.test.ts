// @vitest-environment node
// Node's Blob survives the database's structured clone; the DOM double's does not.
import 'fake-indexeddb/auto';
import { IDBFactory } from 'fake-indexeddb';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { BROWSER_PROJECTS_DIR } from './storageApi';

// Each test gets an empty database and a facade that has never opened it: the
// module keeps its connection, so it is loaded anew.
let storageApi: typeof import('./storageApi').storageApi;
beforeEach(async () => {
  globalThis.indexedDB = new IDBFactory();
  vi.resetModules();
  ({ storageApi } = await import('./storageApi'));
});

// Outside the desktop shell the facade keeps everything in the browser's database.
describe('browser fallback', () => {
  it('keeps projects and answers the fixed folder', async () => {
    expect(await storageApi.defaultProjectsDir()).toBe(BROWSER_PROJECTS_DIR);
    await storageApi.writeProject('ignored', 'p_a', { id: 'p_a', name: 'A' });
    await storageApi.writeProject('ignored', 'p_b', { id: 'p_b', name: 'B' });
    expect(await storageApi.readProject('', 'p_a')).toEqual({ id: 'p_a', name: 'A' });
    expect(await storageApi.listProjects('')).toEqual([
      { id: 'p_a', name: 'A' },
      { id: 'p_b', name: 'B' },
    ]);
    await expect(storageApi.readProject('', 'p_nada')).rejects.toMatchObject({ code: 'INTERFACE', message: 'No se pudo abrir el proyecto' });
    expect(await storageApi.writeContext('', 'p_a', '# A')).toBeNull();
  });

  it('a save made on one version replaces only that version, as on the desktop', async () => {
    await storageApi.writeProject('', 'p_1', { id: 'p_1', updatedAt: 100, n: 1 });
    // Two tabs that read version 100 save at once: one of them is refused.
    const saves = await Promise.allSettled([
      storageApi.writeProject('', 'p_1', { id: 'p_1', updatedAt: 200, n: 2 }, 100),
      storageApi.writeProject('', 'p_1', { id: 'p_1', updatedAt: 300, n: 3 }, 100),
    ]);
    expect(saves.map((s) => s.status)).toEqual(['fulfilled', 'rejected']);
    expect(saves[1]).toMatchObject({ reason: { code: 'CONFLICT' } });
    expect(await storageApi.readProject('', 'p_1')).toEqual({ id: 'p_1', updatedAt: 200, n: 2 });
    await expect(storageApi.writeProject('', 'p_nada', { id: 'p_nada' }, 100)).rejects.toMatchObject({ code: 'GONE' });
    await expect(storageApi.readProject('', 'p_nada')).rejects.toMatchObject({ code: 'INTERFACE' });
    // Without a version, as before; and so a version with no time of its own, which nothing tells apart.
    await storageApi.writeProject('', 'p_1', { id: 'p_1', updatedAt: 'ayer', n: 4 });
    await storageApi.writeProject('', 'p_1', { id: 'p_1', updatedAt: 500, n: 5 }, 'ayer' as unknown as number);
    expect(await storageApi.readProject('', 'p_1')).toMatchObject({ n: 5 });
  });

  it('deleting a project removes its images, not those of an id that merely starts alike', async () => {
    await storageApi.writeProject('', 'p_1', { id: 'p_1' });
    await storageApi.writeImage('', 'p_1', 'img_x', new Uint8Array([1, 2, 3]));
    await storageApi.writeImage('', 'p_12', 'img_y', new Uint8Array([4]));
    await storageApi.copyImage('', 'p_1', 'img_x', 'p_12', 'img_z');
    await storageApi.copyImage('', 'p_1', 'img_nada', 'p_12', 'img_w');
    await storageApi.deleteProject('', 'p_1');
    await expect(storageApi.readProject('', 'p_1')).rejects.toMatchObject({ code: 'INTERFACE', message: 'No se pudo abrir el proyecto' });
    await expect(storageApi.readImage('', 'p_1', 'img_x')).rejects.toMatchObject({ code: 'INTERFACE', message: 'No se encontró la imagen' });
    const kept = await storageApi.readImage('', 'p_12', 'img_z');
    expect(kept.type).toBe('image/png');
    expect([...new Uint8Array(await kept.arrayBuffer())]).toEqual([1, 2, 3]);
    expect((await storageApi.readImage('', 'p_12', 'img_y')).size).toBe(1);
    await expect(storageApi.readImage('', 'p_12', 'img_w')).rejects.toMatchObject({ code: 'INTERFACE', message: 'No se encontró la imagen' });
  });

  it('deleting a project removes its stored documents too', async () => {
    const { docsApi } = await import('../documents/docsApi');
    await storageApi.writeProject('', 'p_1', { id: 'p_1' });
    await docsApi.write('', 'p_1', 'doc_a', new Uint8Array([37, 80, 68, 70]));
    await docsApi.write('', 'p_12', 'doc_b', new Uint8Array([1]));
    await storageApi.deleteProject('', 'p_1');
    await expect(docsApi.read('', 'p_1', 'doc_a')).rejects.toMatchObject({ code: 'INTERFACE', message: 'No se encontró el documento' });
    expect((await docsApi.read('', 'p_12', 'doc_b')).size).toBe(1);
  });

  it('refuses the archive commands', async () => {
    await expect(storageApi.exportProject('', 'p_1', '/x')).rejects.toThrow(/escritorio/);
    await expect(storageApi.importProject('', '/x', 'p_2')).rejects.toThrow(/escritorio/);
  });
});
