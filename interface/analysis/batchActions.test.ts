import '../app/storeForTests.testkit';
import { afterEach, describe, expect, it, vi } from 'vitest';
import * as importing from '../images/importImages';
import { storageApi } from '../projects/storageApi';
import type { AnalysisStatus, Project } from '../projects/types';
import { fakeStorage } from '../projects/testStorage.testkit';
import { CONDITION_MS } from '../ground/conditions.testkit';
import { createAppStore } from '../app/store';
import { testProject } from '../projects/testProject.testkit';

const source = (name: string) => ({ name, read: async () => new Uint8Array() });

function setup(status: AnalysisStatus, over: Record<string, unknown> = {}) {
  const store = createAppStore();
  store.setState({
    project: testProject({
      analyses: [
        {
          id: 'a_1',
          name: 'A',
          createdAt: 0,
          status,
          images: [{ id: 'img_old', name: 'old.png', width: 1, height: 1, status: 'error', detections: [] }],
          ...over,
        },
      ],
    }),
    saveNow: vi.fn(async () => store.setState({ save: { status: 'saved' } })),
  });
  const deleted: string[] = [];
  vi.spyOn(storageApi, 'deleteImage').mockImplementation(async (_r, _p, id) => void deleted.push(id));
  const images = () => store.getState().project!.analyses[0].images;
  return { store, deleted, images };
}

function mockImport(onImport?: () => void) {
  return vi.spyOn(importing, 'importImages').mockImplementation(async () => {
    onImport?.();
    return {
      images: [
        { id: 'img_n1', name: 'n1.png', width: 5, height: 5 },
        { id: 'img_n2', name: 'n2.png', width: 5, height: 5 },
      ],
      errors: ['roto.tif: no es una imagen', 'otro.png: vacío'],
    };
  });
}

afterEach(() => vi.restoreAllMocks());

describe('adding images', () => {
  it('appends the imported images as pending and names the failed files', async () => {
    const { store, images } = setup('paused');
    mockImport();
    expect(await store.getState().addBatchImages('a_1', [source('n1.png')])).toBe(2);
    expect(images().map((i) => [i.id, i.status, i.detections.length])).toEqual([
      ['img_old', 'error', 0],
      ['img_n1', 'pending', 0],
      ['img_n2', 'pending', 0],
    ]);
    expect(store.getState().toasts.at(-1)?.text).toBe('No se pudieron importar 2 imágenes: roto.tif: no es una imagen…');
  });

  it.each([
    {
      name: 'locked',
      status: 'paused' as const,
      over: { locked: { at: 1, by: 'x' } },
      text: 'El análisis está bloqueado: no se pueden agregar imágenes',
    },
    { name: 'done', status: 'done' as const, over: {}, text: 'Este análisis ya terminó: creá uno nuevo para analizar más fotos' },
  ])('refused when $name', async ({ status, over, text }) => {
    const { store, images } = setup(status, over);
    const spy = mockImport();
    expect(await store.getState().addBatchImages('a_1', [source('n1.png')])).toBe(0);
    expect(spy).not.toHaveBeenCalled();
    expect(images()).toHaveLength(1);
    expect(store.getState().toasts.at(-1)?.text).toBe(text);
  });

  it('an import that ends after a run started joins nothing and leaves no files behind', async () => {
    const { store, images, deleted } = setup('paused');
    mockImport(() => store.getState().setRunner({ analysisId: 'a_1', active: true }));
    expect(await store.getState().addBatchImages('a_1', [source('n1.png')])).toBe(0);
    expect(images()).toHaveLength(1);
    expect(deleted).toEqual(['img_n1', 'img_n2']);
    expect(store.getState().toasts.at(-1)?.text).toBe('Esperá a que termine o pausá el análisis');
  });
});

describe('removing an image', () => {
  it('saves the batch without it before deleting its file', async () => {
    const { store, images, deleted } = setup('paused');
    const order: string[] = [];
    store.setState({ saveNow: vi.fn(async () => void (order.push(`save ${images().length}`), store.setState({ save: { status: 'saved' } }))) });
    vi.spyOn(storageApi, 'deleteImage').mockImplementation(async (_r, _p, id) => void (order.push(`delete ${id}`), deleted.push(id)));
    await store.getState().removeBatchImage('a_1', 'img_old');
    expect(order).toEqual(['save 0', 'delete img_old']);
  });

  it("two removed while the first one's save is still writing: each file goes once a record without it is on disk", async () => {
    const disk = fakeStorage();
    const pending = (id: string) => ({ id, name: `${id}.png`, width: 1, height: 1, status: 'pending', detections: [] });
    const p = testProject({
      updatedAt: 1000,
      analyses: [{ id: 'a_1', name: 'A', createdAt: 0, status: 'paused', images: [pending('img_1'), pending('img_2'), pending('img_3')] }],
    });
    disk.disk.set(p.id, p);
    const store = createAppStore();
    store.setState({ settings: { ...store.getState().settings, projectsDir: '/p' } });
    await store.getState().openProject(p.id);
    const deleted: string[] = [];
    vi.spyOn(storageApi, 'deleteImage').mockImplementation(async (_r, _p, id) => void deleted.push(id));
    disk.hold();
    const first = store.getState().removeBatchImage('a_1', 'img_1');
    await vi.waitFor(() => expect(disk.heldCount()).toBe(1), CONDITION_MS);
    const second = store.getState().removeBatchImage('a_1', 'img_2');
    disk.resolveWrite();
    await first;
    expect(deleted).not.toContain('img_2');
    await vi.waitFor(() => expect(disk.heldCount()).toBe(1), CONDITION_MS);
    disk.resolveWrite();
    await second;
    await vi.waitFor(() => expect(deleted.sort()).toEqual(['img_1', 'img_2']), CONDITION_MS);
    expect((disk.disk.get(p.id) as Project).analyses[0].images.map((i) => i.id)).toEqual(['img_3']);
  });

  it('a done image stays', async () => {
    const { store, images } = setup('paused', { images: [{ id: 'img_d', name: 'd', width: 1, height: 1, status: 'done', detections: [] }] });
    await store.getState().removeBatchImage('a_1', 'img_d');
    expect(images()).toHaveLength(1);
  });
});
