import { describe, expect, it } from 'vitest';
import { resolveClipboardMarks } from '../images/canvas/clipboard';
import type { ExampleMark, Label } from '../projects/types';
import { canvasShapes, clipboardFrom, markSizeText, newMark, pastedMarks, relabelled, withBox, withNote, withoutMark } from './annotate';
import { trainingKeyAction, wrapIndex, type TrainingKeyContext } from './trainingKeys';

const labels: Label[] = [
  { id: 'l_v', name: 'Viva', color: '#22d3ee', description: '' },
  { id: 'l_m', name: 'Muerta', color: '#e879f9', description: '' },
];
const m = (id: string, labelId: string, note?: string): ExampleMark => ({
  id,
  shape: 'ellipse',
  x: 0.1,
  y: 0.1,
  w: 0.04,
  h: 0.04,
  labelId,
  ...(note ? { note } : {}),
});
const marks = [m('m_1', 'l_v'), m('m_2', 'l_gone', 'borde'), m('m_3', 'l_m')];

describe('mark transforms', () => {
  it('return the same list when nothing changes, so no undo step is made', () => {
    expect(withoutMark(marks, 'm_x')).toBe(marks);
    expect(relabelled(marks, 'm_1', 'l_v')).toBe(marks);
    expect(withBox(marks, 'm_1', { x: 0.1, y: 0.1, w: 0.04, h: 0.04 })).toBe(marks);
    expect(withNote(marks, 'm_2', '  borde ')).toBe(marks);
  });

  it('change only the mark named', () => {
    expect(relabelled(marks, 'm_1', 'l_m').map((x) => x.labelId)).toEqual(['l_m', 'l_gone', 'l_m']);
    expect(withBox(marks, 'm_3', { x: 0.5, y: 0.5, w: 0.1, h: 0.2 })[2]).toMatchObject({ x: 0.5, h: 0.2, shape: 'ellipse' });
    expect(withoutMark(marks, 'm_2').map((x) => x.id)).toEqual(['m_1', 'm_3']);
    expect(withNote(marks, 'm_2', '   ')[1]).not.toHaveProperty('note');
    expect(withNote(marks, 'm_1', ' núcleo partido ')[0].note).toBe('núcleo partido');
  });

  it('a new mark keeps a trimmed note and no empty one', () => {
    const box = { x: 0.2, y: 0.3, w: 0.1, h: 0.1 };
    expect(newMark(box, 'rect', 'l_v', '  ')).not.toHaveProperty('note');
    expect(newMark(box, 'rect', 'l_v', ' x ')).toMatchObject({ id: expect.stringMatching(/^m_/), note: 'x', labelId: 'l_v', ...box });
  });
});

describe('copy and paste', () => {
  it('copies the selected mark or all, pastes with new ids, target labels and notes', () => {
    expect(clipboardFrom(marks, labels, 'm_3')).toHaveLength(1);
    const copied = clipboardFrom(marks, labels, null);
    expect(copied.map((c) => c.labelName)).toEqual(['Viva', '', 'Muerta']);
    const elsewhere = [
      { id: 'l_other', name: 'muerta' },
      { id: 'l_v2', name: 'VIVA' },
    ];
    const { items, skipped } = resolveClipboardMarks(elsewhere, copied);
    expect(skipped).toEqual(['']);
    const pasted = pastedMarks(items);
    expect(pasted.map((p) => p.labelId)).toEqual(['l_v2', 'l_other']);
    expect(pasted.every((p) => p.id.startsWith('m_') && !marks.some((x) => x.id === p.id))).toBe(true);
  });
});

describe('what the canvas and the rows show', () => {
  it('shapes carry their label colour (white when gone), number and note dot', () => {
    expect(canvasShapes(marks, labels).map((s) => [s.color, s.tag, s.noteDot])).toEqual([
      ['#22d3ee', '1', false],
      ['#fff', '2', true],
      ['#e879f9', '3', false],
    ]);
  });

  it.each([
    { name: 'a 40 px circle at 0.5 µm/px', um: 0.5, text: '20,0 µm' },
    { name: 'uncalibrated', um: null, text: '40×40 px' },
  ])('size: $name', ({ um, text }) => {
    expect(markSizeText(m('m', 'l_v'), { width: 1000, height: 1000 }, um)).toBe(text);
  });
});

describe('training keys', () => {
  const ctx: TrainingKeyContext = { inTextEntry: false, pending: false, hasImage: true, counting: false };
  const k = (key: string, mods: Partial<{ ctrlKey: boolean; metaKey: boolean; altKey: boolean; shiftKey: boolean }> = {}) => ({
    key,
    ctrlKey: false,
    metaKey: false,
    altKey: false,
    shiftKey: false,
    ...mods,
  });
  it.each([
    { name: 'Ctrl+Z undoes', e: k('z', { ctrlKey: true }), c: ctx, a: { kind: 'undo' } },
    { name: 'Cmd+Shift+Z redoes', e: k('Z', { metaKey: true, shiftKey: true }), c: ctx, a: { kind: 'redo' } },
    { name: 'Ctrl+Y redoes', e: k('y', { ctrlKey: true }), c: ctx, a: { kind: 'redo' } },
    { name: 'Ctrl+C copies', e: k('c', { ctrlKey: true }), c: ctx, a: { kind: 'copy' } },
    { name: 'no paste while a shape is pending', e: k('v', { ctrlKey: true }), c: { ...ctx, pending: true }, a: null },
    { name: 'Alt does nothing', e: k('r', { altKey: true }), c: ctx, a: null },
    { name: 'R picks the rectangle, even while pending', e: k('R'), c: { ...ctx, pending: true }, a: { kind: 'tool', tool: 'rect' } },
    { name: 'C picks the ellipse', e: k('c'), c: ctx, a: { kind: 'tool', tool: 'ellipse' } },
    { name: 'digits relabel', e: k('3'), c: ctx, a: { kind: 'digit', n: 3 } },
    { name: 'no digits while pending (the popover has them)', e: k('3'), c: { ...ctx, pending: true }, a: null },
    { name: 'arrows step', e: k('ArrowLeft'), c: ctx, a: { kind: 'step', by: -1 } },
    { name: 'Escape', e: k('Escape'), c: ctx, a: { kind: 'escape' } },
    { name: 'nothing in text fields', e: k('z', { ctrlKey: true }), c: { ...ctx, inTextEntry: true }, a: null },
  ])('$name', ({ e, c, a }) => expect(trainingKeyAction(e, c)).toEqual(a));

  it.each([
    { i: 2, by: 1, n: 3, want: 0 },
    { i: 0, by: -1, n: 3, want: 2 },
    { i: 0, by: 1, n: 0, want: 0 },
  ])('stepping $by from $i of $n gives $want', ({ i, by, n, want }) => expect(wrapIndex(i, by, n)).toBe(want));
});
