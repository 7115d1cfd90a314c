import '../../app/storeForTests.testkit';
import { beforeEach, describe, expect, it } from 'vitest';
import type { Analysis, ReferenceMark } from '../../projects/types';
import { createAppStore } from '../../app/store';
import { testProject } from '../../projects/testProject.testkit';
import { img } from '../summary/testFixtures.testkit';
import { QUEUE_KEY, openReferenceQueue, pickRandom, queuePosition, referenceQueueIds } from './queue';
import { addMark, canStep, changeMarks, patchMark, relabelMark, setReferenceComplete, undoMarks } from './referenceEdits';

describe('validation queue', () => {
  beforeEach(() => sessionStorage.clear());

  it('is kept for its analysis', () => {
    openReferenceQueue({ analysisId: 'a_1', imageIds: ['i1'] });
    expect(referenceQueueIds('a_1')).toEqual(['i1']);
  });

  it.each([
    { name: 'a queue of another analysis', stored: JSON.stringify({ analysisId: 'a_2', imageIds: ['i1'] }) },
    { name: 'text that does not parse', stored: '{"analysisId":' },
    { name: 'ids that are not a list', stored: JSON.stringify({ analysisId: 'a_1', imageIds: 'i1' }) },
    { name: 'nothing stored', stored: null },
  ])('gives no ids for $name', ({ stored }) => {
    if (stored !== null) sessionStorage.setItem(QUEUE_KEY, stored);
    expect(referenceQueueIds('a_1')).toEqual([]);
  });

  it('skips queued images deleted from the analysis, in position and in length', () => {
    const images = [img('i1'), img('i3', { reference: { marks: [], complete: true } }), img('i4')];
    expect(queuePosition(['i1', 'gone', 'i3', 'i4'], images, 'i3')).toEqual({ position: 2, length: 3, next: 'i4' });
    expect(queuePosition(['i1', 'gone', 'i3', 'i4'], images, 'i4')).toEqual({ position: 3, length: 3, next: 'i1' });
    expect(queuePosition(['i3'], images, 'i3')).toEqual({ position: 1, length: 1, next: null });
    expect(queuePosition(['i1'], images, 'i4')).toBeNull();
  });

  it('picks 5 from 3 candidates as all 3, in an order the random source decides', () => {
    expect(pickRandom(['a', 'b', 'c'], 5, () => 0).sort()).toEqual(['a', 'b', 'c']);
    expect(pickRandom(['a', 'b', 'c'], 5, () => 0)).toEqual(['b', 'c', 'a']);
    expect(pickRandom(['a', 'b', 'c', 'd'], 3, () => 0.999)).toEqual(['a', 'b', 'c']);
  });
});

const mark = (id: string, labelId = 'l1'): ReferenceMark => ({ id, shape: 'ellipse', x: 0.1, y: 0.1, w: 0.1, h: 0.1, labelId });

function storeWith(analysis: Partial<Analysis> = {}, marks: ReferenceMark[] = [], complete = false) {
  const store = createAppStore();
  const image = img('img_1', marks.length || complete ? { reference: { marks, complete } } : {});
  store.setState({
    project: testProject({ analyses: [{ id: 'a_1', name: 'A', createdAt: 0, status: 'done', images: [image], ...analysis }] }),
    user: { email: 'ana@lab.org', name: 'Ana', method: 'password' } as never,
    saveNow: async () => {},
  });
  const a = () => store.getState().project!.analyses[0];
  return { store, a, reference: () => a().images[0].reference };
}

describe('reference marks', () => {
  it('keeps 200 undo steps of one image and drops the redo steps on a new change', () => {
    const { store, reference } = storeWith({ id: 'a_undo' });
    const analysisId = 'a_undo';
    for (let i = 0; i < 201; i++)
      changeMarks(analysisId, 'img_1', (m) => addMark(m, { x: 0, y: 0, w: 0.1, h: 0.1 }, 'rect', 'l1', `ref_${i}`), store);
    let undone = 0;
    while (undoMarks(analysisId, 'img_1', 'undo', store)) undone += 1;
    expect(undone).toBe(200);
    expect(reference()?.marks).toHaveLength(1);
    expect(undoMarks(analysisId, 'img_1', 'redo', store)).toBe(true);
    expect(reference()?.marks.map((m) => m.id)).toEqual(['ref_0', 'ref_1']);
    changeMarks(analysisId, 'img_1', (m) => addMark(m, { x: 0, y: 0, w: 0.1, h: 0.1 }, 'rect', 'l2', 'ref_new'), store);
    expect(canStep(analysisId, 'img_1', 'redo')).toBe(false);
  });

  it.each([
    { name: 'relabelling a mark to its own label', edit: (m: ReferenceMark[]) => relabelMark(m, 'r1', 'l1') },
    { name: 'moving a mark to where it is', edit: (m: ReferenceMark[]) => patchMark(m, 'r1', { x: 0.1 }) },
    { name: 'changing a mark that is not there', edit: (m: ReferenceMark[]) => relabelMark(m, 'nope', 'l2') },
  ])('$name adds no undo step and writes nothing', ({ edit }) => {
    const { store, a } = storeWith({ id: 'a_same' }, [mark('r1')]);
    const before = a();
    expect(changeMarks('a_same', 'img_1', edit, store)).toBe(false);
    expect(canStep('a_same', 'img_1', 'undo')).toBe(false);
    expect(a()).toBe(before);
  });

  it('completes with who and when, and unticking clears all three', () => {
    const { store, reference } = storeWith({}, [mark('r1')]);
    setReferenceComplete('a_1', 'img_1', true, store, 1234);
    expect(reference()).toEqual({ marks: [mark('r1')], complete: true, by: 'ana@lab.org', at: 1234 });
    setReferenceComplete('a_1', 'img_1', false, store);
    expect(reference()).toEqual({ marks: [mark('r1')], complete: false });
  });

  it('a first mark starts an incomplete reference and keeps the completion afterwards', () => {
    const { store, reference } = storeWith({ id: 'a_first' });
    changeMarks('a_first', 'img_1', (m) => addMark(m, { x: 0, y: 0, w: 0.1, h: 0.1 }, 'rect', 'l1', 'ref_a'), store);
    expect(reference()?.complete).toBe(false);
    setReferenceComplete('a_first', 'img_1', true, store);
    changeMarks('a_first', 'img_1', (m) => m.slice(1), store);
    expect(reference()).toMatchObject({ marks: [], complete: true });
  });
});

describe('reference changes on a locked analysis are audited', () => {
  const locked = { locked: { at: 1, by: 'jefa@lab.org' }, audit: [{ action: 'lock' as const, at: 1, user: 'jefa@lab.org' }] };

  it.each([
    {
      name: 'ticking completion',
      start: { marks: [mark('r1')], complete: false },
      act: (s: ReturnType<typeof storeWith>['store']) => setReferenceComplete('a_lock1', 'img_1', true, s),
      entry: { from: 'sin completar · 1 marca', to: 'completa · 1 marca' },
    },
    {
      name: 'a mark added to a complete reference',
      start: { marks: [mark('r1')], complete: true },
      act: (s: ReturnType<typeof storeWith>['store']) =>
        changeMarks('a_lock1', 'img_1', (m) => addMark(m, { x: 0.5, y: 0.5, w: 0.1, h: 0.1 }, 'rect', 'l1'), s),
      entry: { from: 'completa · 1 marca', to: 'completa · 2 marcas' },
    },
  ])('$name', ({ start, act, entry }) => {
    const { store, a } = storeWith({ id: 'a_lock1', ...locked }, start.marks, start.complete);
    act(store);
    expect(a().audit).toHaveLength(2);
    expect(a().audit![1]).toMatchObject({ action: 'reference', imageId: 'img_1', user: 'ana@lab.org', ...entry });
  });

  it('leaves the log alone for an incomplete reference of a locked analysis and for any open analysis', () => {
    const lockedStore = storeWith({ id: 'a_lock2', ...locked }, [mark('r1')], false);
    changeMarks('a_lock2', 'img_1', (m) => addMark(m, { x: 0.5, y: 0.5, w: 0.1, h: 0.1 }, 'rect', 'l1'), lockedStore.store);
    expect(lockedStore.a().audit).toHaveLength(1);
    const open = storeWith({ id: 'a_open' }, [mark('r1')], true);
    changeMarks('a_open', 'img_1', (m) => m.slice(1), open.store);
    setReferenceComplete('a_open', 'img_1', false, open.store);
    expect(open.a().audit).toBeUndefined();
  });
});
