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

const imported = () => ({
  images: [
    { id: 'img_n1', name: 'n1.png', width: 5, height: 5 },
    { id: 'img_n2', name: 'n2.png', width: 5, height: 5 },
  ],
  errors: ['roto.tif: no es una imagen', 'otro.png: vacío'],
});

function mockImport(onImport?: () => void) {
  return vi.spyOn(importing, 'importImages').mockImplementation(async () => {
    onImport?.();
    return imported();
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

  it('an import that ends after a run started joins nothing, leaves no files behind, and names each picture', async () => {
    const { store, images, deleted } = setup('paused');
    mockImport(() => store.getState().setRunner({ analysisId: 'a_1', active: true }));
    expect(await store.getState().addBatchImages('a_1', [source('n1.png')])).toBe(0);
    expect(images()).toHaveLength(1);
    expect(deleted).toEqual(['img_n1', 'img_n2']);
    const said = store.getState().toasts.find((t) => t.text.startsWith('No se pudieron agregar'));
    expect(said?.text).toBe('No se pudieron agregar las imágenes a «A»: Esperá a que termine o pausá el análisis\nNo se agregaron: n1.png, n2.png');
    expect(said?.untilClosed).toBe(true);
  });
});

const lockFirst = (p: Project): Project => ({ ...p, analyses: p.analyses.map((a, i) => (i === 0 ? { ...a, locked: { at: 1, by: 'otra' } } : a)) });

describe('an import that ends after the tab left the project', () => {
  /** A tab on project A, saved on disk, whose import is answered once the tab has opened project B. */
  async function leftDuring(over: Record<string, unknown> = {}, onDisk?: (p: Project) => Project) {
    const disk = fakeStorage();
    const a = testProject({
      updatedAt: 1000,
      analyses: [{ id: 'a_1', name: 'Lote 1', createdAt: 0, status: 'paused', images: [], ...over }],
    });
    const b = testProject({ id: 'p_bbbbbbbbbbbbbbbb', name: 'Otro' });
    disk.disk.set(a.id, a);
    disk.disk.set(b.id, b);
    const store = createAppStore();
    store.setState({ settings: { ...store.getState().settings, projectsDir: '/p' } });
    await store.getState().openProject(a.id);
    const deleted: string[] = [];
    vi.spyOn(storageApi, 'deleteImage').mockImplementation(async (root, project, id) => void deleted.push(`${root} ${project} ${id}`));
    let finish: () => void = () => undefined;
    vi.spyOn(importing, 'importImages').mockImplementation(
      () =>
        new Promise((resolve) => {
          finish = () => {
            if (onDisk) disk.disk.set(a.id, onDisk(disk.disk.get(a.id) as Project));
            resolve(imported());
          };
        }),
    );
    const running = store.getState().addBatchImages('a_1', [source('n1.png'), source('n2.png'), source('roto.tif')]);
    await store.getState().openProject(b.id);
    expect(store.getState().project?.id).toBe(b.id);
    finish();
    const added = await running;
    const texts = store.getState().toasts.map((t) => t.text);
    return { disk, store, a, deleted, added, texts, stored: () => (disk.disk.get(a.id) as Project).analyses[0] };
  }

  it('the pictures land in the batch they were added to, in the record on disk, and the tab says where', async () => {
    const { store, a, added, texts, stored, deleted } = await leftDuring();
    expect(added).toBe(2);
    expect(stored().images.map((i) => [i.id, i.status])).toEqual([
      ['img_n1', 'pending'],
      ['img_n2', 'pending'],
    ]);
    expect(deleted).toEqual([]);
    expect(store.getState().project!.analyses).toEqual([]);
    expect(texts).toContain(`Se agregaron 2 imágenes a «Lote 1» de «${a.name}»`);
    expect(texts).toContain('No se pudieron importar 2 imágenes: roto.tif: no es una imagen…');
    expect(texts.join('\n')).not.toContain('Esperá a que termine');
  });

  it.each([
    { name: 'locked on disk meanwhile', change: (p: Project) => lockFirst(p), reason: 'El análisis está bloqueado: no se pueden agregar imágenes' },
    { name: 'removed on disk meanwhile', change: (p: Project) => ({ ...p, analyses: [] }), reason: 'El análisis ya no está en el proyecto' },
  ])('a batch $name takes nothing: each picture is named with that reason and its file goes', async ({ change, reason }) => {
    const { a, added, texts, deleted } = await leftDuring({}, change);
    expect(added).toBe(0);
    expect(deleted).toEqual([`/p ${a.id} img_n1`, `/p ${a.id} img_n2`]);
    expect(texts).toContain(`No se pudieron agregar las imágenes a «Lote 1» de «${a.name}»: ${reason}\nNo se agregaron: n1.png, n2.png`);
  });

  it('a record that cannot be written names each picture with the failure', async () => {
    const disk = fakeStorage();
    const a = testProject({ analyses: [{ id: 'a_1', name: 'Lote 1', createdAt: 0, status: 'draft', images: [] }] });
    disk.disk.set(a.id, a);
    const store = createAppStore();
    store.setState({ project: a, settings: { ...store.getState().settings, projectsDir: '/p' } });
    disk.spies.writeProject.mockRejectedValue('DISK_FULL: No space left on device');
    vi.spyOn(storageApi, 'deleteImage').mockResolvedValue(undefined);
    mockImport(() => store.setState({ project: testProject({ id: 'p_bbbbbbbbbbbbbbbb' }) }));
    expect(await store.getState().addBatchImages('a_1', [source('n1.png')])).toBe(0);
    const said = store.getState().toasts.find((t) => t.text.startsWith('No se pudieron agregar'))!;
    expect(said.text).toMatch(
      /^No se pudieron agregar las imágenes a «Lote 1» de «.*»: .*No space left on device.*\nNo se agregaron: n1.png, n2.png$/s,
    );
    expect(said.untilClosed).toBe(true);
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
