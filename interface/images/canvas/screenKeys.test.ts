import { describe, expect, it } from 'vitest';
import { EDITOR_KEYS, editorKeyAction, neighbour } from '../../analysis/editor/editorKeys';
import { reviewKeyAction } from '../../analysis/review/reviewKeys';
import { TRAINING_KEYS, trainingKeyAction, wrapIndex } from '../../training/trainingKeys';
import { stepIndex } from './screenKeys';

const k = (key: string, mods: Partial<{ ctrlKey: boolean; metaKey: boolean; altKey: boolean; shiftKey: boolean }> = {}) => ({
  key,
  ctrlKey: false,
  metaKey: false,
  altKey: false,
  shiftKey: false,
  ...mods,
});
const base = { inTextEntry: false, modalOpen: false, pending: false, counting: false };
const both = (c: Partial<typeof base> = {}) => ({
  editor: (e: ReturnType<typeof k>) => editorKeyAction(e, { ...base, editable: true, ...c }),
  training: (e: ReturnType<typeof k>) => trainingKeyAction(e, { ...base, hasImage: true, ...c }),
});

describe('canvas screen keys: what the editor and the training screen share', () => {
  it.each([
    { name: 'Ctrl+Z undoes', e: k('z', { ctrlKey: true }), want: { kind: 'undo' } },
    { name: 'Cmd+Shift+Z redoes', e: k('Z', { metaKey: true, shiftKey: true }), want: { kind: 'redo' } },
    { name: 'Ctrl+Y redoes', e: k('y', { ctrlKey: true }), want: { kind: 'redo' } },
    { name: 'Ctrl+C copies', e: k('c', { ctrlKey: true }), want: { kind: 'copy' } },
    { name: 'Ctrl+V pastes', e: k('v', { ctrlKey: true }), want: { kind: 'paste' } },
    { name: "Ctrl with another key is nobody's", e: k('r', { ctrlKey: true }), want: null },
    { name: 'R picks the rectangle', e: k('R'), want: { kind: 'tool', tool: 'rect' } },
    { name: 'C picks the ellipse', e: k('c'), want: { kind: 'tool', tool: 'ellipse' } },
    { name: 'V picks selection', e: k('v'), want: { kind: 'tool', tool: 'select' } },
    { name: 'P starts the quick counter', e: k('p'), want: { kind: 'quickCount' } },
    { name: 'P while counting', e: k('p'), c: { counting: true }, want: null },
    { name: 'digits pick a label', e: k('3'), want: { kind: 'digit', n: 3 } },
    { name: 'zero is no label', e: k('0'), want: null },
    { name: 'Delete', e: k('Delete'), want: { kind: 'delete' } },
    { name: 'Backspace deletes', e: k('Backspace'), want: { kind: 'delete' } },
    { name: 'Escape', e: k('Escape'), want: { kind: 'escape' } },
    { name: 'left arrow', e: k('ArrowLeft'), want: { kind: 'step', by: -1 } },
    { name: 'right arrow', e: k('ArrowRight'), want: { kind: 'step', by: 1 } },
    { name: 'Alt does nothing', e: k('r', { altKey: true }), want: null },
    { name: 'nothing typed into a field', e: k('z', { ctrlKey: true }), c: { inTextEntry: true }, want: null },
    { name: 'nothing under a modal dialog', e: k('Delete'), c: { modalOpen: true }, want: null },
    { name: 'a pending shape keeps the digits', e: k('3'), c: { pending: true }, want: null },
    { name: 'a pending shape keeps Escape', e: k('Escape'), c: { pending: true }, want: null },
    { name: 'no paste while a shape is pending', e: k('v', { ctrlKey: true }), c: { pending: true }, want: null },
    { name: 'undo while a shape is pending', e: k('z', { ctrlKey: true }), c: { pending: true }, want: { kind: 'undo' } },
    { name: 'no counter while a shape is pending', e: k('p'), c: { pending: true }, want: null },
  ])('$name', ({ e, c, want }) => {
    const keys = both(c);
    expect({ editor: keys.editor(e), training: keys.training(e) }).toEqual({ editor: want, training: want });
  });
});

describe('canvas screen keys: where each screen differs, as declared', () => {
  it.each([
    { name: 'Shift with a tool key', e: k('R', { shiftKey: true }), editor: null, training: { kind: 'tool', tool: 'rect' } },
    { name: 'Shift with a digit', e: k('3', { shiftKey: true }), editor: null, training: { kind: 'digit', n: 3 } },
    { name: 'a tool key while a shape is pending', e: k('r'), c: { pending: true }, editor: null, training: { kind: 'tool', tool: 'rect' } },
    { name: 'N', e: k('n'), editor: { kind: 'neubauer' }, training: null },
    { name: 'M', e: k('m'), editor: { kind: 'reference' }, training: null },
  ])('$name', ({ e, c, editor, training }) => {
    const keys = both(c);
    expect({ editor: keys.editor(e), training: keys.training(e) }).toEqual({ editor, training });
  });

  it('declares the differences in the two key maps', () => {
    expect(EDITOR_KEYS).toMatchObject({ shiftBlocks: true, toolsWhilePending: false, arrowsWrap: false });
    expect(TRAINING_KEYS).toMatchObject({ shiftBlocks: false, toolsWhilePending: true, arrowsWrap: true, panels: {} });
  });

  it.each([
    { name: 'a locked photo still steps', e: k('ArrowRight'), want: { kind: 'step', by: 1 } },
    { name: 'a locked photo still opens the chamber', e: k('n'), want: { kind: 'neubauer' } },
    { name: 'a locked photo changes no tool', e: k('r'), want: null },
    { name: 'a locked photo deletes nothing', e: k('Delete'), want: null },
    { name: 'a locked photo relabels nothing', e: k('2'), want: null },
    { name: 'a locked photo starts no counter', e: k('p'), want: null },
  ])('editor: $name', ({ e, want }) => {
    expect(editorKeyAction(e, { ...base, editable: false })).toEqual(want);
  });

  it('training: no counter without a picture', () => {
    expect(trainingKeyAction(k('p'), { ...base, hasImage: false })).toBeNull();
  });

  it.each([
    { name: 'forward in the middle', i: 1, by: 1 as const, editor: 2, training: 2 },
    { name: 'past the last', i: 2, by: 1 as const, editor: null, training: 0 },
    { name: 'before the first', i: 0, by: -1 as const, editor: null, training: 2 },
    { name: 'from no picture', i: -1, by: 1 as const, editor: null, training: 0 },
  ])('arrows $name of three', ({ i, by, editor, training }) => {
    expect([stepIndex(EDITOR_KEYS, i, by, 3), stepIndex(TRAINING_KEYS, i, by, 3)]).toEqual([editor, training]);
    const photos = [{ id: 'a' }, { id: 'b' }, { id: 'c' }];
    if (i >= 0) expect(neighbour(photos, photos[i].id, by)?.id ?? null).toBe(editor === null ? null : photos[editor].id);
    expect(wrapIndex(i, by, 3)).toBe(training);
  });
});

describe('the review queue starts from the same rule', () => {
  const press = (key: string, mods: Parameters<typeof k>[1] = {}) => ({ ...k(key, mods), target: null });
  it.each([
    { name: 'Alt', e: press('a', { altKey: true }), dialog: false, want: null },
    { name: 'a modal dialog', e: press('a'), dialog: true, want: null },
    { name: 'Ctrl+Z undoes a decision', e: press('z', { ctrlKey: true }), dialog: false, want: 'undo' },
    { name: 'no redo', e: press('z', { ctrlKey: true, shiftKey: true }), dialog: false, want: null },
    { name: 'no clipboard', e: press('c', { ctrlKey: true }), dialog: false, want: null },
  ])('$name', ({ e, dialog, want }) => expect(reviewKeyAction(e, dialog)?.kind ?? null).toBe(want));
});
