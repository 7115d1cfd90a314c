import { describe, expect, it } from 'vitest';
import { gridKeyAction } from './gridKeys';

const k = (key: string, mods: Partial<{ altKey: boolean; shiftKey: boolean }> = {}) => ({ key, altKey: false, shiftKey: false, ...mods });

describe('data grid keys', () => {
  it.each([
    { name: 'mod+A selects every row', e: k('a'), mod: true, want: { kind: 'selectAll' } },
    { name: 'mod+Shift+D fills down', e: k('D', { shiftKey: true }), mod: true, want: { kind: 'fillDown' } },
    { name: "mod with another key is the page's", e: k('c'), mod: true, want: null },
    { name: 'down', e: k('ArrowDown'), mod: false, want: { kind: 'row', by: 1, extend: false } },
    { name: 'Shift+up extends the selection', e: k('ArrowUp', { shiftKey: true }), mod: false, want: { kind: 'row', by: -1, extend: true } },
    { name: 'left', e: k('ArrowLeft'), mod: false, want: { kind: 'column', by: -1 } },
    { name: 'Tab goes right', e: k('Tab'), mod: false, want: { kind: 'column', by: 1 } },
    { name: 'Shift+Tab goes left', e: k('Tab', { shiftKey: true }), mod: false, want: { kind: 'column', by: -1 } },
    { name: 'Enter edits', e: k('Enter'), mod: false, want: { kind: 'edit' } },
    { name: 'F2 edits', e: k('F2'), mod: false, want: { kind: 'edit' } },
    { name: 'Backspace clears', e: k('Backspace'), mod: false, want: { kind: 'clear' } },
    { name: 'Escape unselects', e: k('Escape'), mod: false, want: { kind: 'unselect' } },
    { name: 'a character starts editing with it', e: k('7'), mod: false, want: { kind: 'type', text: '7' } },
    { name: 'Alt with a character', e: k('7', { altKey: true }), mod: false, want: null },
    { name: 'a named key that means nothing', e: k('PageDown'), mod: false, want: null },
  ])('$name', ({ e, mod, want }) => expect(gridKeyAction(e, mod)).toEqual(want));
});
