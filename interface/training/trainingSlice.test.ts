import '../app/storeForTests.testkit';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { GONE_TEXT } from '../projects/openState';
import { LABEL_PALETTE } from '../projects/record';
import { fakeStorage } from '../projects/testStorage.testkit';
import { storageApi } from '../projects/storageApi';
import type { SaveState } from '../projects/projectSlice';
import type { Project, TrainingImage } from '../projects/types';
import { createAppStore } from '../app/store';
import { marks, testProject } from '../projects/testProject.testkit';
import { nextLabelColor } from './labels';
import { MARK_UNDO_LIMIT, withMarkRestored } from './markHistory';
import { CONDITION_MS } from '../ground/conditions.testkit';

const importer = vi.hoisted(() => ({ importImages: vi.fn() }));
vi.mock('../images/importImages', async (original) => ({ ...(await original<typeof import('../images/importImages')>()), ...importer }));

afterEach(() => {
  vi.restoreAllMocks();
  importer.importImages.mockReset();
});

const image = (id: string, over: Partial<TrainingImage> = {}): TrainingImage => ({
  id,
  name: `${id}.png`,
  width: 100,
  height: 100,
  marks: [],
  addedAt: 0,
  ...over,
});

function setup(project: Partial<Project> = {}) {
  const store = createAppStore();
  store.setState({
    project: testProject({ trainingImages: [image('img_a'), image('img_b')], ...project }),
    settings: { ...store.getState().settings, projectsDir: '/p' },
    saveNow: async () => undefined,
  });
  const toasts: string[] = [];
  store.subscribe((s, prev) => {
    if (s.toasts !== prev.toasts) for (const t of s.toasts.filter((t) => !prev.toasts.includes(t))) toasts.push(`${t.kind}: ${t.text}`);
  });
  const marksOf = (id: string) => store.getState().project!.trainingImages.find((i) => i.id === id)!.marks;
  return { store, toasts, marksOf };
}

const addMark = (n: number) => (ms: TrainingImage['marks']) => [
  ...ms,
  { id: `m_${n}`, shape: 'rect' as const, x: 0, y: 0, w: 0.1, h: 0.1, labelId: 'l_1' },
];

describe('mark history', () => {
  it('undo stops after the limit, redo replays, and other images keep their own history', () => {
    const { store, marksOf } = setup();
    const s = store.getState();
    for (let i = 0; i < MARK_UNDO_LIMIT + 1; i++) s.editMarks('img_a', addMark(i));
    s.editMarks('img_b', addMark(99));
    let undone = 0;
    while (store.getState().undoMarks('img_a')) undone += 1;
    expect(undone).toBe(MARK_UNDO_LIMIT);
    expect(marksOf('img_a')).toHaveLength(1);
    expect(marksOf('img_b')).toHaveLength(1);
    expect(store.getState().redoMarks('img_a')).toBe(true);
    expect(marksOf('img_a')).toHaveLength(2);
    s.editMarks('img_a', addMark(500));
    expect(store.getState().canRedoMarks('img_a')).toBe(false);
    expect(store.getState().undoMarks('img_b')).toBe(true);
    expect(marksOf('img_b')).toHaveLength(0);
  });

  it('a transform that changes nothing adds no step and does not dirty the project', () => {
    const { store } = setup();
    store.getState().editMarks('img_a', (ms) => ms);
    expect(store.getState().canUndoMarks('img_a')).toBe(false);
    expect(store.getState().save.status).toBe('saved');
  });

  it('a deleted mark comes back at its place, once, whatever was done after it', () => {
    const ms = marks('l_1', 3);
    const without = [ms[0], ms[2]];
    expect(withMarkRestored(without, ms[1], 1).map((m) => m.id)).toEqual(ms.map((m) => m.id));
    const later = [...without, marks('l_2', 1)[0]];
    expect(withMarkRestored(later, ms[1], 1).map((m) => m.id)).toEqual([ms[0].id, ms[1].id, ms[2].id, 'm_l_20']);
    expect(withMarkRestored(ms, ms[1], 1)).toBe(ms);
  });
});

describe('labels', () => {
  it('nextLabelColor takes the first unused palette colour, then cycles by count', () => {
    expect(nextLabelColor([{ color: LABEL_PALETTE[0] }, { color: LABEL_PALETTE[2] }])).toBe(LABEL_PALETTE[1]);
    const all = LABEL_PALETTE.map((color) => ({ color }));
    expect(nextLabelColor([...all, { color: '#000000' }])).toBe(LABEL_PALETTE[1]);
  });

  it('findOrCreateLabel finds a label in another case and creates one once', () => {
    const { store } = setup({ labels: [{ id: 'l_v', name: 'Viva', color: LABEL_PALETTE[0], description: '' }] });
    expect(store.getState().findOrCreateLabel('  viVA ')).toBe('l_v');
    const id = store.getState().findOrCreateLabel(' Muerta ', 'núcleo roto');
    expect(id).toMatch(/^l_/);
    expect(store.getState().findOrCreateLabel('muerta')).toBe(id);
    expect(store.getState().project!.labels[1]).toEqual({ id, name: 'Muerta', color: LABEL_PALETTE[1], description: 'núcleo roto' });
    store.setState({ project: null });
    expect(store.getState().findOrCreateLabel('x')).toBe('');
  });

  it('deleteLabel removes its marks everywhere and empties every undo history', () => {
    const { store, marksOf } = setup({
      labels: [
        { id: 'l_1', name: 'A', color: '#22d3ee', description: '' },
        { id: 'l_2', name: 'B', color: '#e879f9', description: '' },
      ],
      trainingImages: [image('img_a', { marks: [...marks('l_1', 2), ...marks('l_2', 1)] }), image('img_b', { marks: marks('l_1', 1) })],
    });
    store.getState().editMarks('img_b', addMark(7));
    store.getState().deleteLabel('l_1');
    expect(marksOf('img_a').map((m) => m.labelId)).toEqual(['l_2']);
    expect(marksOf('img_b')).toHaveLength(0);
    expect(store.getState().canUndoMarks('img_b')).toBe(false);
    expect(store.getState().project!.labels.map((l) => l.id)).toEqual(['l_2']);
  });
});

describe('addTrainingImages', () => {
  const source = (name: string) => ({ name, read: async () => new Uint8Array() });
  const imported = (id: string) => ({ id, name: `${id}.png`, width: 10, height: 10, format: 'png', bitDepth: 8 });

  it('three files of which one fails: two images and only the error toast', async () => {
    const { store, toasts } = setup();
    importer.importImages.mockResolvedValue({ images: [imported('img_1'), imported('img_2')], errors: ['c.tif: archivo dañado'] });
    const added = await store.getState().addTrainingImages([source('a.png'), source('b.png'), source('c.tif')]);
    expect(added.map((i) => i.id)).toEqual(['img_1', 'img_2']);
    expect(added[0]).toMatchObject({ marks: [], addedAt: expect.any(Number) });
    expect(store.getState().project!.trainingImages.map((i) => i.id)).toEqual(['img_a', 'img_b', 'img_1', 'img_2']);
    expect(toasts).toEqual(['error: No se pudieron importar 1 archivo: c.tif: archivo dañado']);
  });

  it.each([
    { errors: [], added: 1, toast: 'ok: Se agregó 1 imagen' },
    { errors: [], added: 3, toast: 'ok: Se agregaron 3 imágenes' },
    { errors: ['a: x', 'b: y', 'c: z'], added: 0, toast: 'error: No se pudieron importar 3 archivos: a: x · b: y…' },
  ])('toast: $toast', async ({ errors, added, toast }) => {
    const { store, toasts } = setup();
    importer.importImages.mockResolvedValue({ images: Array.from({ length: added }, (_, i) => imported(`img_${i}`)), errors });
    await store.getState().addTrainingImages([source('a.png')]);
    expect(toasts).toEqual([toast]);
  });

  it('a gone project is refused with the gone text before any write; a gone answer mid-import makes it gone and adds nothing', async () => {
    const { store, toasts } = setup();
    const before = store.getState().project!;
    store.setState({ save: { status: 'error', conflict: true, gone: true } });
    expect(await store.getState().addTrainingImages([source('a.png')])).toEqual([]);
    expect(importer.importImages).not.toHaveBeenCalled();
    expect(toasts).toEqual([`error: ${GONE_TEXT}`]);

    const remove = vi.spyOn(storageApi, 'deleteImage').mockResolvedValue(undefined);
    store.setState({ save: { status: 'saved', at: 1 } });
    importer.importImages.mockResolvedValue({ images: [imported('img_1')], errors: ['b.png: GONE'], gone: true });
    expect(await store.getState().addTrainingImages([source('a.png'), source('b.png')])).toEqual([]);
    expect(store.getState().save).toMatchObject({ conflict: true, gone: true });
    expect(store.getState().project).toBe(before);
    expect(remove).toHaveBeenCalledWith('/p', before.id, 'img_1');
    expect(toasts).toEqual([`error: ${GONE_TEXT}`, `error: ${GONE_TEXT}`]);
  });

  it('a project opened during the import gets nothing; the records reach the project the files went to', async () => {
    const disk = fakeStorage();
    const { store, toasts } = setup();
    const a = store.getState().project!;
    disk.disk.set(a.id, a);
    let finish: (v: unknown) => void = () => undefined;
    importer.importImages.mockImplementation((_root: string, projectId: string) => {
      expect(projectId).toBe(a.id);
      return new Promise((r) => (finish = r));
    });
    const running = store.getState().addTrainingImages([source('a.png')]);
    const b = testProject({ id: 'p_bbbbbbbbbbbbbbbb', name: 'Otro' });
    store.setState({ project: b });
    finish({ images: [imported('img_new')], errors: [] });
    await running;
    expect(store.getState().project!.trainingImages).toEqual([]);
    const written = disk.disk.get(a.id) as Project;
    expect(written.trainingImages.map((i) => i.id)).toEqual(['img_a', 'img_b', 'img_new']);
    expect(toasts).toEqual([`ok: Se agregó 1 imagen a «${a.name}»`]);
  });

  it('a project the tab left whose folder another writer holds too long: the toast names every picture not added, and stays', async () => {
    const disk = fakeStorage();
    const { store, toasts } = setup();
    const a = store.getState().project!;
    disk.disk.set(a.id, a);
    disk.spies.writeProject.mockRejectedValue('BUSY: otra pestaña, ventana o programa lleva más de 5 segundos guardando este proyecto');
    const deleted: string[] = [];
    vi.spyOn(storageApi, 'deleteImage').mockImplementation(async (_root, _p, id) => void deleted.push(id));
    let finish: (v: unknown) => void = () => undefined;
    importer.importImages.mockImplementation(() => new Promise((r) => (finish = r)));
    const running = store.getState().addTrainingImages([source('a.png'), source('b.png')]);
    store.setState({ project: testProject({ id: 'p_bbbbbbbbbbbbbbbb', name: 'Otro' }) });
    finish({ images: [imported('img_new1'), imported('img_new2')], errors: [] });
    expect(await running).toEqual([]);
    expect(disk.spies.writeProject.mock.calls.length).toBeGreaterThan(1);
    expect(deleted).toEqual(['img_new1', 'img_new2']);
    expect(toasts).toEqual([
      `error: No se pudieron agregar las imágenes a «${a.name}»: otra pestaña, ventana o programa lleva más de 5 segundos guardando este proyecto` +
        '\nNo se agregaron: img_new1.png, img_new2.png',
    ]);
    expect(store.getState().toasts[0].untilClosed).toBe(true);
  });

  it('the records written into a project the tab left are a new version: a tab still on the one before is refused, not written over them', async () => {
    const disk = fakeStorage();
    const { store: tabB } = setup({ updatedAt: 1000 });
    const p = tabB.getState().project!;
    disk.disk.set(p.id, p);
    const tabA = createAppStore();
    tabA.setState({ settings: { ...tabA.getState().settings, projectsDir: '/p' } });
    await tabA.getState().openProject(p.id);
    let finish: (v: unknown) => void = () => undefined;
    importer.importImages.mockImplementation(() => new Promise((r) => (finish = r)));
    const running = tabB.getState().addTrainingImages([source('a.png')]);
    tabB.setState({ project: testProject({ id: 'p_bbbbbbbbbbbbbbbb', name: 'Otro' }) });
    finish({ images: [imported('img_new')], errors: [] });
    await running;

    tabA.getState().updateProject((q) => ({ ...q, description: 'nota de la otra pestaña' }));
    await tabA.getState().saveNow();
    expect(tabA.getState().save).toMatchObject({ status: 'error', conflict: true });
    expect((disk.disk.get(p.id) as Project).trainingImages.map((i) => i.id)).toEqual(['img_a', 'img_b', 'img_new']);
  });
});

describe('removeTrainingImage', () => {
  /** A tab on a project saved on disk, with the real autosave; deletions are logged. */
  async function savedTab() {
    const disk = fakeStorage();
    const p = testProject({ trainingImages: [image('img_a'), image('img_b'), image('img_c')], updatedAt: 1000 });
    disk.disk.set(p.id, p);
    const store = createAppStore();
    store.setState({ settings: { ...store.getState().settings, projectsDir: '/p' } });
    await store.getState().openProject(p.id);
    const deleted: string[] = [];
    vi.spyOn(storageApi, 'deleteImage').mockImplementation(async (_root, _p, id) => void deleted.push(id));
    const onDisk = () => (disk.disk.get(p.id) as Project).trainingImages.map((i) => i.id);
    return { disk, store, deleted, onDisk };
  }

  it("two removed while the first one's save is still writing: each file goes once a record without it is on disk", async () => {
    const { disk, store, deleted, onDisk } = await savedTab();
    disk.hold();
    const first = store.getState().removeTrainingImage('img_a');
    await vi.waitFor(() => expect(disk.heldCount()).toBe(1), CONDITION_MS);
    const second = store.getState().removeTrainingImage('img_b');
    disk.resolveWrite();
    await first;
    // The record on disk still names img_b: nothing of it goes yet, img_a may.
    expect(deleted).not.toContain('img_b');
    await vi.waitFor(() => expect(disk.heldCount()).toBe(1), CONDITION_MS);
    expect(onDisk()).toEqual(['img_b', 'img_c']);
    disk.resolveWrite();
    await second;
    await vi.waitFor(() => expect(deleted.sort()).toEqual(['img_a', 'img_b']), CONDITION_MS);
    expect(onDisk()).toEqual(['img_c']);
  });

  it('a failed save keeps the file until the retry writes a record without it', async () => {
    vi.useFakeTimers();
    try {
      const { disk, store, deleted, onDisk } = await savedTab();
      disk.hold();
      const removing = store.getState().removeTrainingImage('img_a');
      await vi.waitFor(() => expect(disk.heldCount()).toBe(1), CONDITION_MS);
      disk.rejectWrite('DISK_FULL: No space left on device');
      await removing;
      expect(deleted).toEqual([]);
      disk.release();
      await vi.advanceTimersByTimeAsync(5000);
      expect(onDisk()).toEqual(['img_b', 'img_c']);
      await vi.waitFor(() => expect(deleted).toEqual(['img_a']), CONDITION_MS);
    } finally {
      vi.useRealTimers();
    }
  });

  it('a refused save answered by taking the version on disk back keeps the file for good', async () => {
    const { disk, store, deleted } = await savedTab();
    const p = store.getState().project!;
    disk.disk.set(p.id, { ...p, updatedAt: 2000, description: 'otra pestaña' });
    await store.getState().removeTrainingImage('img_a');
    expect(store.getState().save).toMatchObject({ conflict: true });
    await store.getState().openSavedProject();
    expect(store.getState().save.status).toBe('saved');
    store.getState().updateProject((q) => ({ ...q, description: 'después' }));
    await store.getState().saveNow();
    expect(store.getState().save.status).toBe('saved');
    expect(deleted).toEqual([]);
  });

  it.each([
    { name: 'a save that succeeds: the file goes after it', saved: { status: 'saved' }, log: ['save', 'delete img_a'] },
    { name: 'a refused save: the file stays', saved: { status: 'error', error: 'otra versión', conflict: true }, log: ['save'] },
    { name: 'a failed save: the file stays', saved: { status: 'error', error: 'sin espacio' }, log: ['save'] },
  ] satisfies { name: string; saved: SaveState; log: string[] }[])('$name', async ({ saved, log }) => {
    const { store } = setup();
    const seen: string[] = [];
    vi.spyOn(storageApi, 'deleteImage').mockImplementation(async (_root, _p, id) => void seen.push(`delete ${id}`));
    store.setState({
      saveNow: async () => {
        seen.push('save');
        store.setState({ save: saved });
      },
    });
    await store.getState().removeTrainingImage('img_a');
    expect(store.getState().project!.trainingImages.map((i) => i.id)).toEqual(['img_b']);
    expect(seen).toEqual(log);
  });
});
