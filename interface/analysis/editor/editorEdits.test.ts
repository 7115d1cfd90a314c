import '../../app/storeForTests.testkit';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { copyMarks, resolveClipboardMarks } from '../../images/canvas';
import type { Detection } from '../../projects/types';
import { createAppStore } from '../../app/store';
import { batchAnalysis, batchImage, detection, LABELS, openBatch } from '../batch.testkit';
import { countCorrections } from '../records';
import {
  addDetection,
  applyEdit,
  deleteDetection,
  labelNamer,
  pasteDetections,
  relabelDetection,
  restoreDeleted,
  setDetectionBox,
  type Edit,
} from './editorEdits';

const name = labelNamer(LABELS);
const det = (id: string, over: Partial<Detection> = {}) => detection(id, { confidence: 0.5, ...over });
const START = [det('d_ai'), det('d_man', { source: 'manual', labelId: 'l_muerta' }), det('d_gone', { deleted: true })];

function withStore(locked = false) {
  const store = createAppStore();
  const analysis = batchAnalysis([batchImage('img_1', 'done', START)], locked ? { locked: { at: 1, by: 'ana@lab.org' } } : {});
  // The slice's own updateProject, as the editor uses it; only the write is left out.
  openBatch(store, analysis, { updateProject: store.getState().updateProject, saveNow: vi.fn(async () => undefined) });
  const image = () => store.getState().project!.analyses[0].images[0];
  const audit = () => store.getState().project!.analyses[0].audit ?? [];
  return { store, image, audit };
}

const rows: { name: string; make: (l: Detection[]) => Edit; check: (l: Detection[]) => void; audit: object[] }[] = [
  {
    name: 'move keeps the size',
    make: (l) => setDetectionBox(l, 'd_ai', { x: 0.3, y: 0.2, w: 0.05 + 1e-6, h: 0.05 }, name),
    check: (l) => expect(l[0]).toMatchObject({ x: 0.3, y: 0.2 }),
    audit: [{ action: 'move', detectionId: 'd_ai', to: 'Viva' }],
  },
  {
    name: 'resize past a millionth of a side',
    make: (l) => setDetectionBox(l, 'd_ai', { x: 0.1, y: 0.1, w: 0.05 + 2e-6, h: 0.05 }, name),
    check: (l) => expect(l[0].w).toBeCloseTo(0.050002, 9),
    audit: [{ action: 'resize', detectionId: 'd_ai', to: 'Viva' }],
  },
  {
    name: 'relabel an AI detection remembers the AI label',
    make: (l) => relabelDetection(l, 'd_ai', 'l_muerta', name),
    check: (l) => expect(l[0]).toMatchObject({ labelId: 'l_muerta', aiLabelId: 'l_viva' }),
    audit: [{ action: 'relabel', detectionId: 'd_ai', from: 'Viva', to: 'Muerta' }],
  },
  {
    name: 'relabel a hand-made detection has no AI label',
    make: (l) => relabelDetection(l, 'd_man', 'l_viva', name),
    check: (l) => expect(l[1]).not.toHaveProperty('aiLabelId'),
    audit: [{ action: 'relabel', detectionId: 'd_man', from: 'Muerta', to: 'Viva' }],
  },
  {
    name: 'delete an AI detection keeps it flagged',
    make: (l) => deleteDetection(l, 'd_ai', name),
    check: (l) => expect(l[0]).toMatchObject({ id: 'd_ai', deleted: true }),
    audit: [{ action: 'delete', detectionId: 'd_ai', from: 'Viva' }],
  },
  {
    name: 'delete a hand-made detection removes it',
    make: (l) => deleteDetection(l, 'd_man', name),
    check: (l) => expect(l.map((d) => d.id)).toEqual(['d_ai', 'd_gone']),
    audit: [{ action: 'delete', detectionId: 'd_man', from: 'Muerta' }],
  },
  {
    name: 'add a hand-made detection',
    make: (l) => addDetection(l, { x: 0.5, y: 0.5, w: 0.1, h: 0.1 }, 'rect', 'l_muerta', name),
    check: (l) => expect(l[3]).toMatchObject({ source: 'manual', shape: 'rect', labelId: 'l_muerta' }),
    audit: [{ action: 'add', to: 'Muerta' }],
  },
  {
    name: 'restore the deleted ones, one entry each',
    make: (l) => restoreDeleted(l, name),
    check: (l) => expect(l[2].deleted).toBe(false),
    audit: [{ action: 'restore', detectionId: 'd_gone', to: 'Viva' }],
  },
];

describe('editor edits through the audited edit path', () => {
  it.each(rows)('$name: its audit entry, and one undo gives back exactly the list before', ({ make, check, audit }) => {
    const s = withStore();
    expect(applyEdit(s.store.getState(), 'a_1', 'img_1', make)).not.toBeNull();
    check(s.image().detections);
    const entries = s.audit();
    expect(entries).toHaveLength(audit.length);
    entries.forEach((e, i) => expect(e).toMatchObject({ ...audit[i], imageId: 'img_1', user: 'ana@lab.org' }));
    expect(s.store.getState().undoDetections('a_1', 'img_1')).toBe(true);
    expect(s.image().detections).toBe(START);
    expect(s.audit().at(-1)).toMatchObject({ action: 'undo', imageId: 'img_1' });
  });

  it.each(rows)('$name: a locked analysis refuses it and writes nothing', ({ make }) => {
    const s = withStore(true);
    expect(applyEdit(s.store.getState(), 'a_1', 'img_1', make)).toBeNull();
    expect(s.image().detections).toBe(START);
    expect(s.audit()).toEqual([]);
    expect(s.store.getState().canUndoDetections('a_1', 'img_1')).toBe(false);
  });

  it('edits that change nothing leave no step and no entry', () => {
    const s = withStore();
    for (const make of [
      (l: Detection[]) => relabelDetection(l, 'd_ai', 'l_viva', name),
      (l: Detection[]) => setDetectionBox(l, 'd_ai', { x: 0.1, y: 0.1, w: 0.05, h: 0.05 }, name),
      (l: Detection[]) => deleteDetection(l, 'd_gone', name),
      (l: Detection[]) => relabelDetection(l, 'd_nada', 'l_muerta', name),
    ]) {
      expect(applyEdit(s.store.getState(), 'a_1', 'img_1', make)).toBeNull();
    }
    expect(s.audit()).toEqual([]);
    expect(s.store.getState().canUndoDetections('a_1', 'img_1')).toBe(false);
  });

  it("pastes one hand-made detection per mark, audited as one paste with its count; a training mark's note stays behind", () => {
    copyMarks([
      { shape: 'rect', x: 0.1, y: 0.1, w: 0.1, h: 0.1, labelId: 'l_otro', labelName: 'MUERTA' },
      { shape: 'ellipse', x: 0.2, y: 0.2, w: 0.1, h: 0.1, labelId: 'l_viva', labelName: 'Viva', note: 'ojo' },
      { shape: 'ellipse', x: 0.3, y: 0.3, w: 0.1, h: 0.1, labelId: 'l_x', labelName: 'Apoptótica' },
    ]);
    const { items, skipped } = resolveClipboardMarks(LABELS);
    expect(skipped).toEqual(['Apoptótica']);
    const r = pasteDetections([], items);
    expect(r.list.map((d) => [d.labelId, d.source])).toEqual([
      ['l_muerta', 'manual'],
      ['l_viva', 'manual'],
    ]);
    expect(r.list[1]).not.toHaveProperty('note');
    expect(r.audit).toEqual([{ action: 'paste', to: '2 marcas' }]);
    expect(pasteDetections([], items.slice(0, 1)).audit).toEqual([{ action: 'paste', to: '1 marca' }]);
  });
});

describe('corrections', () => {
  it.each([
    { name: 'untouched AI detections', steps: [] as string[], want: 0, ai: undefined },
    { name: 'relabelled once', steps: ['l_muerta'], want: 1, ai: 'l_viva' },
    { name: 'relabelled twice keeps the first AI label', steps: ['l_muerta', 'l_otra'], want: 1, ai: 'l_viva' },
    { name: 'relabelled back to the AI label', steps: ['l_muerta', 'l_viva'], want: 0, ai: 'l_viva' },
  ])('$name', ({ steps, want, ai }) => {
    let list = [det('d_1'), det('d_2')];
    for (const to of steps) list = relabelDetection(list, 'd_1', to, name).list;
    expect(list[0].aiLabelId).toBe(ai);
    expect(countCorrections({ detections: list })).toBe(want);
  });

  it('an AI detection deleted counts; a hand-made one counts while it exists', () => {
    const list = deleteDetection([det('d_1'), det('d_2')], 'd_1', name).list;
    expect(countCorrections({ detections: list })).toBe(1);
    const added = addDetection(list, { x: 0, y: 0, w: 0.1, h: 0.1 }, 'ellipse', 'l_viva', name);
    expect(countCorrections({ detections: added.list })).toBe(2);
    expect(countCorrections({ detections: deleteDetection(added.list, added.id, name).list })).toBe(1);
  });
});

beforeEach(() => copyMarks([]));
