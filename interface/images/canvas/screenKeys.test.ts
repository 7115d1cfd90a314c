import { describe, expect, it } from 'vitest';
import { EDITOR_KEYS, editorKeyAction, neighbour } from '../../analysis/editor/editorKeys';
import { reviewKeyAction } from '../../analysis/review/reviewKeys';
import { TRAINING_KEYS, trainingKeyAction, wrapIndex } from '../../training/trainingKeys';
import { actionKeyAccepts, stepIndex, type KeyedAction } from './screenKeys';

const k = (key: string, mods: Partial<{ ctrlKey: boolean; metaKey: boolean; altKey: boolean; shiftKey: boolean }> = {}) => ({
  key,
  ctrlKey: false,
  metaKey: false,
  altKey: false,
  shiftKey: false,
  ...mods,
});
const base = { inTextEntry: false, pending: false, counting: false };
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
    { name: 'digits pick a label', e: k('3'), want: { kind: 'digit', n: 3 } },
    { name: 'zero is no label', e: k('0'), want: null },
    { name: 'Escape', e: k('Escape'), want: { kind: 'escape' } },
    { name: 'left arrow', e: k('ArrowLeft'), want: { kind: 'step', by: -1 } },
    { name: 'right arrow', e: k('ArrowRight'), want: { kind: 'step', by: 1 } },
    { name: 'Alt does nothing', e: k('r', { altKey: true }), want: null },
    { name: 'nothing typed into a field', e: k('z', { ctrlKey: true }), c: { inTextEntry: true }, want: null },
    { name: 'a pending shape keeps the digits', e: k('3'), c: { pending: true }, want: null },
    { name: 'a pending shape keeps Escape', e: k('Escape'), c: { pending: true }, want: null },
    { name: 'no paste while a shape is pending', e: k('v', { ctrlKey: true }), c: { pending: true }, want: null },
    { name: 'undo while a shape is pending', e: k('z', { ctrlKey: true }), c: { pending: true }, want: { kind: 'undo' } },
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
  ])('$name', ({ e, c, editor, training }) => {
    const keys = both(c);
    expect({ editor: keys.editor(e), training: keys.training(e) }).toEqual({ editor, training });
  });

  it('declares the differences in the two key maps', () => {
    expect(EDITOR_KEYS).toMatchObject({ shiftBlocks: true, toolsWhilePending: false, arrowsWrap: false });
    expect(TRAINING_KEYS).toMatchObject({ shiftBlocks: false, toolsWhilePending: true, arrowsWrap: true });
  });

  it.each([
    { name: 'a locked photo still steps', e: k('ArrowRight'), want: { kind: 'step', by: 1 } },
    { name: 'a locked photo changes no tool', e: k('r'), want: null },
    { name: 'a locked photo relabels nothing', e: k('2'), want: null },
  ])('editor: $name', ({ e, want }) => {
    expect(editorKeyAction(e, { ...base, editable: false })).toEqual(want);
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

describe('the keys of the published actions, by each screen rules', () => {
  const ready = { pending: false, editable: true, hasImage: true, counting: false };
  const press = (key: string, shiftKey = false) => ({ key, shiftKey });
  it.each([
    { name: 'P starts the quick counter', action: 'quickCount', e: press('p'), c: {}, editor: true, training: true },
    { name: 'P while counting', action: 'quickCount', e: press('p'), c: { counting: true }, editor: false, training: false },
    { name: 'P without a picture', action: 'quickCount', e: press('p'), c: { hasImage: false }, editor: false, training: false },
    { name: 'P on a locked photo', action: 'quickCount', e: press('p'), c: { editable: false }, editor: false, training: false },
    { name: 'Shift+P', action: 'quickCount', e: press('P', true), c: {}, editor: false, training: true },
    { name: 'a pending shape keeps P', action: 'quickCount', e: press('p'), c: { pending: true }, editor: false, training: false },
    { name: 'N on a locked photo', action: 'panel', e: press('n'), c: { editable: false }, editor: true, training: true },
    { name: 'a pending shape keeps M', action: 'panel', e: press('m'), c: { pending: true }, editor: false, training: false },
    { name: 'Delete', action: 'delete', e: press('Delete'), c: {}, editor: true, training: true },
    { name: 'Delete on a locked photo', action: 'delete', e: press('Delete'), c: { editable: false }, editor: false, training: false },
    { name: 'a pending shape keeps Delete', action: 'delete', e: press('Backspace'), c: { pending: true }, editor: false, training: false },
  ])('$name', ({ action, e, c, editor, training }) => {
    const accepts = (map: typeof EDITOR_KEYS) => actionKeyAccepts(map, action as KeyedAction, e, { ...ready, ...c });
    expect({ editor: accepts(EDITOR_KEYS), training: accepts(TRAINING_KEYS) }).toEqual({ editor, training });
  });
});

describe('the review queue starts from the same rule', () => {
  const press = (key: string, mods: Parameters<typeof k>[1] = {}) => ({ ...k(key, mods), target: null });
  it.each([
    { name: 'Alt', e: press('a', { altKey: true }), want: null },
    { name: 'Ctrl+Z undoes a decision', e: press('z', { ctrlKey: true }), want: 'undo' },
    { name: 'no redo', e: press('z', { ctrlKey: true, shiftKey: true }), want: null },
    { name: 'no clipboard', e: press('c', { ctrlKey: true }), want: null },
  ])('$name', ({ e, want }) => expect(reviewKeyAction(e)?.kind ?? null).toBe(want));
});
