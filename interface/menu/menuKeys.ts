// Keyboard behaviour of an open menu, as plain decisions over the item list.

import { isAction, type MenuEntry } from './types';

export type OpenMenuKey = 'close' | 'next' | 'previous' | 'nextMenu' | 'previousMenu' | 'run' | 'closeAndPass' | null;

export function openMenuKey(e: { key: string; ctrlKey: boolean; metaKey: boolean }): OpenMenuKey {
  if (e.ctrlKey || e.metaKey || e.key === 'Tab') return 'closeAndPass';
  switch (e.key) {
    case 'Escape':
      return 'close';
    case 'ArrowDown':
      return 'next';
    case 'ArrowUp':
      return 'previous';
    case 'ArrowRight':
      return 'nextMenu';
    case 'ArrowLeft':
      return 'previousMenu';
    case 'Enter':
    case ' ':
      return 'run';
    default:
      return null;
  }
}

function isEnabledAction(entry: MenuEntry | undefined): boolean {
  return !!entry && isAction(entry) && !entry.disabled;
}

/** The next enabled action item in `step` direction, wrapping; from nothing, the first or the last. */
export function stepActive(items: readonly MenuEntry[], active: number | null, step: 1 | -1): number | null {
  const n = items.length;
  if (n === 0) return null;
  let i = active ?? (step === 1 ? -1 : n);
  for (let k = 0; k < n; k++) {
    i = (((i + step) % n) + n) % n;
    if (isEnabledAction(items[i])) return i;
  }
  return null;
}

export function wrapIndex(i: number, n: number): number {
  return ((i % n) + n) % n;
}
