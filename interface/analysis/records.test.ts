import '../app/storeForTests.testkit';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { GONE_TEXT } from '../projects/openState';
import { storageApi } from '../projects/storageApi';
import type { Analysis, Detection, Project } from '../projects/types';
import { fakeStorage } from '../projects/testStorage.testkit';
import { CONDITION_MS } from '../ground/conditions.testkit';
import { createAppStore } from '../app/store';
import { testProject } from '../projects/testProject.testkit';
import { analysisLabels, auditChangeText, countCorrections, countLiveCells, newAnalysis } from './records';

const det = (id: string, over: Partial<Detection> = {}): Detection => ({
  id,
  shape: 'ellipse',
  x: 0,
  y: 0,
  w: 0.1,
  h: 0.1,
  labelId: 'l_a',
  source: 'ai',
  ...over,
});

function withAnalysis(over: Partial<Analysis> = {}) {
  const store = createAppStore();
  const saves: string[] = [];
  const events: string[] = [];
  store.setState({
    project: testProject({
      analyses: [
        {
          id: 'a_1',
          name: 'Análisis 1',
          createdAt: 0,
          status: 'done',
          images: [
            { id: 'img_1', name: '1.png', width: 10, height: 10, status: 'done', detections: [det('d_1')] },
            { id: 'img_2', name: '2.png', width: 10, height: 10, status: 'pending', detections: [] },
          ],
          ...over,
        },
      ],
    }),
    saveNow: vi.fn(async () => {
      saves.push(JSON.stringify(store.getState().project!.analyses.map((a) => a.id)));
      events.push('save');
    }),
  });
  const a = () => store.getState().project!.analyses.find((x) => x.id === 'a_1');
  return { store, saves, events, a };
}

afterEach(() => vi.restoreAllMocks());

describe('readers', () => {
  it('names the new analysis with the first free number from count + 1', () => {
    expect(newAnalysis([{ name: 'Análisis 1' }, { name: 'Análisis 3' }]).name).toBe('Análisis 4');
    expect(newAnalysis([]).name).toBe('Análisis 1');
    expect(newAnalysis([]).id).toMatch(/^a_[0-9a-z]{16}$/);
  });

  it('counts live cells of done images, corrections, and keeps frozen labels first', () => {
    const analysis = {
      images: [
        { status: 'done', detections: [det('a'), det('b', { deleted: true }), det('c', { source: 'manual' })] },
        { status: 'error', detections: [det('d')] },
      ],
      labelsSnapshot: [{ id: 'l_a', name: 'Vieja', color: '#000000', description: '' }],
    } as unknown as Analysis;
    expect(countLiveCells(analysis)).toBe(2);
    expect(countCorrections(analysis.images[0])).toBe(2);
    expect(countCorrections({ detections: [det('x', { aiLabelId: 'l_a' }), det('y', { aiLabelId: 'l_b' })] })).toBe(1);
    const labels = analysisLabels(analysis, {
      labels: [
        { id: 'l_a', name: 'Nueva', color: '', description: '' },
        { id: 'l_b', name: 'B', color: '', description: '' },
      ],
    });
    expect(labels.map((l) => l.name)).toEqual(['Vieja', 'B']);
    expect([auditChangeText({ from: 'A', to: 'B' }), auditChangeText({ to: 'B' }), auditChangeText({})]).toEqual(['A → B', 'B', '']);
  });
});

describe('edits, undo and redo', () => {
  const add = (id: string) => (list: Detection[]) => [...list, det(id, { source: 'manual' })];

  it.each([
    {
      name: 'edit, undo, redo; each audited with the image',
      steps: ['edit d_2', 'undo', 'redo'],
      ids: ['d_1', 'd_2'],
      actions: ['add', 'undo', 'redo'],
      results: [undefined, true, true],
    },
    { name: 'undo with nothing to undo writes nothing', steps: ['undo'], ids: ['d_1'], actions: [], results: [false] },
    {
      name: 'a new edit after an undo drops the redo steps',
      steps: ['edit d_2', 'undo', 'edit d_3', 'redo'],
      ids: ['d_1', 'd_3'],
      actions: ['add', 'undo', 'add'],
      results: [undefined, true, undefined, false],
    },
    {
      name: 'an edit that returns the same list leaves no step and no entry',
      steps: ['same', 'undo'],
      ids: ['d_1'],
      actions: [],
      results: [undefined, false],
    },
  ])('$name', ({ steps, ids, actions, results }) => {
    const { store, a } = withAnalysis();
    store.setState({ user: { email: 'ana@lab.org', name: 'Ana' } as never });
    const s = () => store.getState();
    const out = steps.map((step) => {
      if (step === 'undo') return s().undoDetections('a_1', 'img_1');
      if (step === 'redo') return s().redoDetections('a_1', 'img_1');
      if (step === 'same') return s().editDetections('a_1', 'img_1', (list) => list, [{ action: 'add' }]);
      return s().editDetections('a_1', 'img_1', add(step.split(' ')[1]), [{ action: 'add', detectionId: step.split(' ')[1] }]);
    });
    expect(out).toEqual(results);
    expect(a()!.images[0].detections.map((d) => d.id)).toEqual(ids);
    expect((a()!.audit ?? []).map((e) => e.action)).toEqual(actions);
    for (const entry of a()!.audit ?? []) expect(entry).toMatchObject({ imageId: 'img_1', user: 'ana@lab.org' });
  });

  it('keeps the last 200 steps of an image', () => {
    const { store, a } = withAnalysis();
    for (let i = 0; i < 201; i++) store.getState().editDetections('a_1', 'img_1', add(`d_x${i}`));
    let undone = 0;
    while (store.getState().undoDetections('a_1', 'img_1')) undone += 1;
    expect(undone).toBe(200);
    expect(a()!.images[0].detections.map((d) => d.id)).toEqual(['d_1', 'd_x0']);
  });

  it('a locked analysis takes no edit and no undo', () => {
    const { store, a } = withAnalysis({ locked: { at: 1, by: 'x' } });
    store.getState().editDetections('a_1', 'img_1', add('d_2'));
    expect(a()!.images[0].detections).toHaveLength(1);
    expect(store.getState().undoDetections('a_1', 'img_1')).toBe(false);
  });
});

describe('lock, duplicate, delete', () => {
  it('locking twice keeps the first lock, audits once, signs "desconocido" without a user, and saves', async () => {
    const { store, a, events } = withAnalysis();
    await store.getState().lockAnalysis('a_1');
    const first = a()!.locked;
    await store.getState().lockAnalysis('a_1');
    expect(a()!.locked).toEqual(first);
    expect(first!.by).toBe('desconocido');
    expect(a()!.audit).toEqual([{ action: 'lock', at: first!.at, user: 'desconocido' }]);
    expect(events).toEqual(['save', 'save']);
  });

  it('a duplicate copies the files it can and says how many it could not', async () => {
    const { store } = withAnalysis({
      audit: [{ action: 'lock', at: 1, user: 'x' }],
      locked: { at: 1, by: 'x' },
      usage: { calls: 3, inputTokens: 1, outputTokens: 1 },
    });
    const copy = vi.spyOn(storageApi, 'copyImage').mockImplementation(async (_r, _p, from) => {
      if (from === 'img_2') throw 'No existe la imagen';
    });
    const source = store.getState().project!.analyses[0];
    const id = await store.getState().duplicateAnalysis(source);
    const dup = store.getState().project!.analyses.find((x) => x.id === id)!;
    expect(copy).toHaveBeenCalledTimes(2);
    expect(dup).toMatchObject({ name: 'Análisis 1 (copia)', status: 'done', audit: [], usage: { calls: 3 } });
    expect(dup.locked).toBeUndefined();
    expect(dup.images).toHaveLength(1);
    expect(dup.images[0].id).not.toBe('img_1');
    expect(dup.images[0].detections.map((d) => d.id)).toEqual(['d_1']);
    expect(store.getState().toasts.at(-1)?.text).toBe('Se creó «Análisis 1 (copia)» para seguir corrigiendo. No se pudo copiar 1 imagen.');
  });

  it('a duplicate in a project held as gone is refused with the gone text before any copy; one answered gone adds nothing and holds it gone', async () => {
    const { store } = withAnalysis();
    const before = store.getState().project!;
    const source = before.analyses[0];
    const copy = vi.spyOn(storageApi, 'copyImage').mockResolvedValue();
    const removed = vi.spyOn(storageApi, 'deleteImage').mockResolvedValue();
    store.setState({ save: { status: 'error', conflict: true, gone: true } });
    expect(await store.getState().duplicateAnalysis(source)).toBeNull();
    expect(copy).not.toHaveBeenCalled();
    expect(store.getState().toasts.map((t) => t.text)).toEqual([GONE_TEXT]);

    // The first picture is copied, then the folder is found gone: that copy goes too.
    store.setState({ save: { status: 'saved', at: 1 }, toasts: [] });
    copy.mockImplementation(async (_r, _p, from) => {
      if (from === 'img_2') throw 'GONE: El proyecto ya no está';
    });
    expect(await store.getState().duplicateAnalysis(source)).toBeNull();
    expect(store.getState().project).toBe(before);
    expect(store.getState().save).toMatchObject({ gone: true, conflict: true });
    expect(removed).toHaveBeenCalledTimes(1);
    expect(removed.mock.calls[0][2]).toBe(copy.mock.calls[0][4]);
    expect(store.getState().toasts.map((t) => t.text)).toEqual([GONE_TEXT]);
  });

  it('a duplicate whose copies end after another project was opened lands in the project the files were copied in', async () => {
    const disk = fakeStorage();
    const { store } = withAnalysis();
    const first = store.getState().project!;
    disk.disk.set(first.id, first);
    let finish: () => void = () => undefined;
    disk.spies.copyImage.mockImplementation(() => new Promise<void>((r) => (finish = r)));
    const duplicating = store.getState().duplicateAnalysis(first.analyses[0]);
    const other = testProject({ id: 'p_bbbbbbbbbbbbbbbb', name: 'Otro' });
    store.setState({ project: other });
    for (let i = 0; i < 2; i++) {
      await vi.waitFor(() => expect(disk.spies.copyImage).toHaveBeenCalledTimes(i + 1), CONDITION_MS);
      finish();
    }
    expect(await duplicating).toBeNull();
    expect(store.getState().project).toBe(other);
    const written = (disk.disk.get(first.id) as Project).analyses.map((a) => [a.name, a.images.length]);
    expect(written).toEqual([
      ['Análisis 1', 2],
      ['Análisis 1 (copia)', 2],
    ]);
    expect(store.getState().toasts.at(-1)?.text).toBe(`Se creó «Análisis 1 (copia)» para seguir corrigiendo (en «${first.name}»)`);
  });

  it.each([
    { name: 'delete: the record is saved before the files go', saved: true, deleted: ['img_1', 'img_2'] },
    { name: 'a failed save leaves the files', saved: false, deleted: [] },
  ])('$name', async ({ saved, deleted }) => {
    const { store, events } = withAnalysis();
    store.setState({
      saveNow: vi.fn(async () => {
        events.push('save');
        store.setState({ save: { status: saved ? 'saved' : 'error' } });
      }),
    });
    const removed: string[] = [];
    vi.spyOn(storageApi, 'deleteImage').mockImplementation(async (_r, _p, image) => {
      events.push(`delete ${image}`);
      removed.push(image);
    });
    await store.getState().deleteAnalysis('a_1');
    expect(store.getState().project!.analyses).toEqual([]);
    expect(removed).toEqual(deleted);
    expect(events[0]).toBe('save');
  });

  it('an analysis being run cannot be deleted', async () => {
    const { store } = withAnalysis();
    store.setState({ runner: { analysisId: 'a_1', active: true, pauseRequested: false, cancelRequested: false } });
    await store.getState().deleteAnalysis('a_1');
    expect(store.getState().project!.analyses).toHaveLength(1);
  });
});
