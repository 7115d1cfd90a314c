// The data grid's keys, decided apart from the listener: a press on the grid itself (not in
// its cell editor) becomes one of these, or nothing.

export type GridKeyAction =
  | { kind: 'selectAll' }
  | { kind: 'fillDown' }
  | { kind: 'row'; by: -1 | 1; extend: boolean }
  | { kind: 'column'; by: -1 | 1 }
  | { kind: 'edit' }
  | { kind: 'clear' }
  | { kind: 'unselect' }
  /** A character typed on a cell starts editing it with that character. */
  | { kind: 'type'; text: string };

interface KeyPress {
  key: string;
  altKey: boolean;
  shiftKey: boolean;
}

const PLAIN: Readonly<Record<string, (e: KeyPress) => GridKeyAction>> = {
  ArrowDown: (e) => ({ kind: 'row', by: 1, extend: e.shiftKey }),
  ArrowUp: (e) => ({ kind: 'row', by: -1, extend: e.shiftKey }),
  ArrowLeft: () => ({ kind: 'column', by: -1 }),
  ArrowRight: () => ({ kind: 'column', by: 1 }),
  Tab: (e) => ({ kind: 'column', by: e.shiftKey ? -1 : 1 }),
  Enter: () => ({ kind: 'edit' }),
  F2: () => ({ kind: 'edit' }),
  Delete: () => ({ kind: 'clear' }),
  Backspace: () => ({ kind: 'clear' }),
  Escape: () => ({ kind: 'unselect' }),
};

/** `mod` is the platform's selection modifier (Cmd on a Mac, Ctrl elsewhere). */
export function gridKeyAction(e: KeyPress, mod: boolean): GridKeyAction | null {
  if (mod) {
    const k = e.key.toLowerCase();
    if (k === 'a') return { kind: 'selectAll' };
    if (k === 'd') return { kind: 'fillDown' };
    return null;
  }
  const plain = PLAIN[e.key];
  if (plain) return plain(e);
  return e.key.length === 1 && !e.altKey ? { kind: 'type', text: e.key } : null;
}
