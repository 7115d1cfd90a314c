import '../../app/storeForTests.testkit';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { Analysis, AnalysisImage, Detection } from '../../projects/types';
import { createAppStore } from '../../app/store';
import { batchAnalysis, batchImage, detection, LABELS, openBatch } from '../batch.testkit';
import { applyEdit, labelNamer, setDetectionBox } from '../editor/editorEdits';
import { keyBelongsToTarget, reviewKeyAction } from './reviewKeys';
import { buildQueue, countDoubtfulDetections, currentIndex, DEFAULT_FILTERS, zoomSquare, type ReviewFilters } from './reviewModel';
import { NOTHING_TO_UNDO, standingDecisions } from './reviewSlice';

const det = (id: string, confidence: number | undefined, over: Partial<Detection> = {}) =>
  detection(id, { ...(confidence !== undefined ? { confidence } : {}), ...over });
const photo = (id: string, detections: Detection[], status: AnalysisImage['status'] = 'done') => batchImage(id, status, detections);

const BATCH: Pick<Analysis, 'images'> = {
  images: [
    photo('img_1', [
      det('a', 0.5),
      det('b', 0.6),
      det('c', 0.59, { labelId: 'l_muerta' }),
      det('d', undefined),
      det('e', 0.1, { source: 'manual' }),
      det('f', 0.2, { deleted: true }),
      det('g', 0.3, { reviewed: true }),
    ]),
    photo('img_2', [det('h', 0.5), det('i', undefined, { labelId: 'l_muerta' })]),
    photo('img_3', [det('j', 0.01)], 'error'),
  ],
};
const keys = (f: Partial<ReviewFilters>, shown: 'all' | 'visible' = 'visible') =>
  buildQueue(BATCH, { ...DEFAULT_FILTERS, ...f })[shown].map((i) => i.detection.id);

describe('building the queue', () => {
  it.each([
    { name: 'missing confidence first, then rising; ties in image order; 0.6 out, 0.59 in', f: {}, want: ['d', 'i', 'a', 'h', 'c'] },
    { name: 'reviewed items shown when asked', f: { onlyUnreviewed: false }, want: ['d', 'i', 'g', 'a', 'h', 'c'] },
    { name: 'without the ones lacking confidence', f: { includeMissing: false }, want: ['a', 'h', 'c'] },
    { name: 'one label', f: { labelIds: ['l_muerta'] }, want: ['i', 'c'] },
    { name: 'a lower threshold', f: { threshold: 0.5 }, want: ['d', 'i'] },
    { name: 'threshold 1 takes everything but 1', f: { threshold: 1 }, want: ['d', 'i', 'a', 'h', 'c', 'b'] },
  ])('$name', ({ f, want }) => expect(keys(f)).toEqual(want));

  it('takes confidences outside 0..1 as the model gave them: 1.3 is never doubtful, −0.2 is the least sure given', () => {
    const batch = { images: [photo('img_1', [det('over', 1.3), det('sure', 1), det('under', -0.2), det('low', 0.1), det('none', undefined)])] };
    const queue = (threshold: number) => buildQueue(batch, { ...DEFAULT_FILTERS, threshold }).visible.map((i) => i.detection.id);
    expect(queue(1)).toEqual(['none', 'under', 'low']);
    expect(queue(0)).toEqual(['none', 'under']);
    expect(countDoubtfulDetections(batch, 1)).toBe(3);
  });

  it('counts doubtful detections for the batch badge whatever the switch, and progress over the whole list', () => {
    expect(countDoubtfulDetections(BATCH)).toBe(5);
    const { all } = buildQueue(BATCH, DEFAULT_FILTERS);
    expect(all.filter((i) => i.detection.reviewed).map((i) => i.key)).toEqual(['img_1/g']);
  });

  it.each([
    { name: 'the selected key', sel: 'k2', last: 0, want: 1 },
    { name: 'a key gone: the last position', sel: 'gone', last: 1, want: 1 },
    { name: 'a key gone past the end: the last item', sel: 'gone', last: 5, want: 2 },
  ])('current item: $name', ({ sel, last, want }) => {
    const visible = ['k1', 'k2', 'k3'].map((key) => ({ key }) as never);
    expect(currentIndex(visible, sel, last)).toBe(want);
    expect(currentIndex([], sel, last)).toBe(-1);
  });

  it.each([
    { name: 'a small box: 48 px around it', d: { x: 0.5, y: 0.5, w: 0.004, h: 0.005 }, want: { x: 478, y: 378, side: 48 } },
    { name: 'three times the longer side', d: { x: 0.1, y: 0.1, w: 0.05, h: 0.1 }, want: { x: 5, y: 0, side: 240 } },
    { name: 'never past the picture', d: { x: 0, y: 0, w: 1, h: 1 }, want: { x: 0, y: -100, side: 1000 } },
  ])('close-up: $name', ({ d, want }) => {
    const s = zoomSquare(d, 1000, 800);
    expect({ x: Math.round(s.x), y: Math.round(s.y), side: s.side }).toEqual(want);
  });
});

describe('keys', () => {
  const press = (key: string, over: Record<string, unknown> = {}) => ({
    key,
    ctrlKey: false,
    metaKey: false,
    altKey: false,
    shiftKey: false,
    target: null,
    ...over,
  });
  const el = (tag: string, type?: string) => Object.assign(document.createElement(tag), type ? { type } : {});
  it.each([
    { name: 'A accepts', e: press('a'), want: 'accept' },
    { name: 'Enter accepts', e: press('Enter'), want: 'accept' },
    { name: 'Backspace rejects', e: press('Backspace'), want: 'reject' },
    { name: 'Ctrl+Z undoes', e: press('z', { ctrlKey: true }), want: 'undo' },
    { name: 'Ctrl+Shift+Z is left alone', e: press('Z', { ctrlKey: true, shiftKey: true }), want: null },
    { name: 'Alt+A is left alone', e: press('a', { altKey: true }), want: null },
    { name: '3 relabels to the third', e: press('3'), want: 'relabel' },
    { name: 'arrows on a focused slider move the slider', e: press('ArrowRight', { target: el('input', 'range') }), want: null },
    { name: 'A on a focused slider still accepts', e: press('a', { target: el('input', 'range') }), want: 'accept' },
    { name: 'X on a focused checkbox still rejects', e: press('x', { target: el('input', 'checkbox') }), want: 'reject' },
    { name: 'typing in a text field', e: press('a', { target: el('input', 'text') }), want: null },
    { name: 'a selector keeps its keys', e: press('ArrowLeft', { target: el('select') }), want: null },
    { name: 'Enter on a focused button presses it', e: press('Enter', { target: el('button') }), want: null },
    { name: 'A on a focused button still accepts', e: press('a', { target: el('button') }), want: 'accept' },
  ])('$name', ({ e, want }) => expect(reviewKeyAction(e)?.kind ?? null).toBe(want));

  it('Home on a focused slider is the slider own', () => {
    expect(keyBelongsToTarget({ key: 'Home', target: el('input', 'range') })).toBe(true);
  });
});

function session(locked = false) {
  const store = createAppStore();
  const images = [photo('img_1', [det('d_1', 0.2), det('d_2', 0.3), det('d_3', 0.9)]), photo('img_2', [det('d_4', 0.25, { labelId: 'l_muerta' })])];
  const toasts: string[] = [];
  openBatch(store, batchAnalysis(images, locked ? { locked: { at: 1, by: 'x' } } : {}), { toast: (text: string) => void toasts.push(text) });
  const s = () => store.getState();
  const a = () => s().project!.analyses[0];
  const d = (imageId: string, id: string) =>
    a()
      .images.find((i) => i.id === imageId)!
      .detections.find((x) => x.id === id);
  const current = () => {
    const sess = s().reviewSessions.a_1;
    const { visible } = buildQueue(a(), sess?.filters ?? DEFAULT_FILTERS);
    const i = currentIndex(visible, sess?.selectedKey ?? null, sess?.lastPos ?? 0);
    return i < 0 ? null : visible[i].detection.id;
  };
  const tally = () => standingDecisions(s(), 'a_1', s().reviewSessions.a_1?.log ?? []).map((x) => x.kind);
  return { s, a, d, current, tally, toasts };
}

describe('decisions and their undo', () => {
  beforeEach(() => vi.restoreAllMocks());

  it('accept, relabel and reject each write one audited edit; undo takes them back one by one with the tally', () => {
    const q = session();
    expect(q.current()).toBe('d_1');
    q.s().reviewDecide('a_1', { kind: 'accept' });
    expect(q.d('img_1', 'd_1')).toMatchObject({ reviewed: true });
    expect(q.current()).toBe('d_4');
    q.s().reviewDecide('a_1', { kind: 'relabel', labelId: 'l_viva' });
    expect(q.d('img_2', 'd_4')).toMatchObject({ labelId: 'l_viva', aiLabelId: 'l_muerta', reviewed: true });
    q.s().reviewDecide('a_1', { kind: 'reject' });
    expect(q.d('img_1', 'd_2')).toMatchObject({ deleted: true, reviewed: true });
    expect(q.current()).toBeNull();
    expect(q.tally()).toEqual(['accepted', 'relabeled', 'rejected']);
    expect(q.a().audit!.map((e) => [e.action, e.detectionId, e.from, e.to])).toEqual([
      ['review', 'd_1', undefined, 'Viva'],
      ['relabel', 'd_4', 'Muerta', 'Viva'],
      ['delete', 'd_2', 'Viva', undefined],
    ]);

    q.s().reviewUndo('a_1');
    expect(q.d('img_1', 'd_2')).toEqual(det('d_2', 0.3));
    expect(q.current()).toBe('d_2');
    expect(q.tally()).toEqual(['accepted', 'relabeled']);
    q.s().reviewUndo('a_1');
    expect(q.d('img_2', 'd_4')).toEqual(det('d_4', 0.25, { labelId: 'l_muerta' }));
    expect(q.tally()).toEqual(['accepted']);
  });

  it('after an edit of the same image in the editor, undo reverts that edit first and the decision still counts', () => {
    const q = session();
    q.s().reviewDecide('a_1', { kind: 'accept' });
    applyEdit(q.s(), 'a_1', 'img_1', (l) => setDetectionBox(l, 'd_3', { x: 0.5, y: 0.5, w: 0.05, h: 0.05 }, labelNamer(LABELS)));
    q.s().reviewUndo('a_1');
    expect(q.d('img_1', 'd_3')).toMatchObject({ x: 0.1, y: 0.1 });
    expect(q.d('img_1', 'd_1')?.reviewed).toBe(true);
    expect(q.tally()).toEqual(['accepted']);
    q.s().reviewUndo('a_1');
    expect(q.d('img_1', 'd_1')?.reviewed).toBeUndefined();
    expect(q.tally()).toEqual([]);
    expect(q.a().audit!.map((e) => e.action)).toEqual(['review', 'move', 'undo', 'undo']);
  });

  it('a decision undone in the editor leaves the tally at once', () => {
    const q = session();
    q.s().reviewDecide('a_1', { kind: 'reject' });
    expect(q.tally()).toEqual(['rejected']);
    q.s().undoDetections('a_1', 'img_1');
    expect(q.tally()).toEqual([]);
    q.s().redoDetections('a_1', 'img_1');
    expect(q.tally()).toEqual(['rejected']);
  });

  it('the current label chosen again is an accept; relabelling twice keeps the AI label', () => {
    const q = session();
    q.s().reviewDecide('a_1', { kind: 'relabel', labelId: 'l_viva' });
    expect(q.a().audit!.at(-1)).toMatchObject({ action: 'review', detectionId: 'd_1' });
    q.s().setReviewFilters('a_1', { onlyUnreviewed: false });
    q.s().selectReviewItem('a_1', 'img_2/d_4', 1);
    q.s().reviewDecide('a_1', { kind: 'relabel', labelId: 'l_viva' });
    q.s().selectReviewItem('a_1', 'img_2/d_4', 1);
    q.s().reviewDecide('a_1', { kind: 'relabel', labelId: 'l_muerta' });
    expect(q.d('img_2', 'd_4')).toMatchObject({ labelId: 'l_muerta', aiLabelId: 'l_muerta' });
  });

  it.each([
    { name: 'reviewed hidden: the next item takes the place; deciding the last one moves back', only: true, want: ['d_4', 'd_4'] },
    { name: 'reviewed shown: the selection moves on; deciding the last one stays on it', only: false, want: ['d_4', 'd_2'] },
  ])('selection after decisions: $name', ({ only, want }) => {
    const q = session();
    q.s().setReviewFilters('a_1', { onlyUnreviewed: only });
    q.s().reviewDecide('a_1', { kind: 'accept' });
    const seen = [q.current()];
    const last = buildQueue(q.a(), q.s().reviewSessions.a_1.filters).visible.length - 1;
    q.s().selectReviewItem('a_1', 'img_1/d_2', last);
    q.s().reviewDecide('a_1', { kind: 'accept' });
    seen.push(q.current());
    expect(seen).toEqual(want);
  });

  it('a locked analysis can be walked but nothing is decided or undone', () => {
    const q = session(true);
    const before = q.a();
    q.s().reviewDecide('a_1', { kind: 'accept' });
    q.s().reviewUndo('a_1');
    expect(q.a()).toBe(before);
    q.s().selectReviewItem('a_1', 'img_2/d_4', 1);
    expect(q.current()).toBe('d_4');
  });

  it('undo with nothing left on that image says so', () => {
    const q = session();
    q.s().reviewDecide('a_1', { kind: 'accept' });
    q.s().clearDetectionHistory('a_1', 'img_1');
    // The decision still stands, but the steps to take it back are gone.
    expect(q.tally()).toEqual(['accepted']);
    q.s().reviewUndo('a_1');
    expect(q.toasts).toEqual([NOTHING_TO_UNDO]);
  });
});
