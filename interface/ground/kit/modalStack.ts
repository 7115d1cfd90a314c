// Open modal dialogs, newest last. One capture listener on the window gives Escape to
// the top dialog only and stops it there, so nothing behind a dialog sees it.

type Close = () => void;

// Ordered by when each dialog first rendered: React runs a nested dialog's effects
// before its parent's, so registration order would put the parent on top.
const stack: { order: number; close: () => Close }[] = [];
let nextOrder = 1;

/** A dialog's place in the stack; call once, while it first renders. */
export function takeModalOrder(): number {
  return nextOrder++;
}

function onKeyDown(e: KeyboardEvent): void {
  if (e.key !== 'Escape' || stack.length === 0) return;
  e.stopImmediatePropagation();
  e.stopPropagation();
  e.preventDefault();
  stack[stack.length - 1].close()();
}

/** Registers a dialog; `getClose` is read at the key press so the latest handler runs. Returns the unregister function. */
export function pushModal(order: number, getClose: () => Close): () => void {
  const entry = { order, close: getClose };
  if (stack.length === 0) window.addEventListener('keydown', onKeyDown, true);
  stack.push(entry);
  stack.sort((a, b) => a.order - b.order);
  return () => {
    const i = stack.indexOf(entry);
    if (i >= 0) stack.splice(i, 1);
    if (stack.length === 0) window.removeEventListener('keydown', onKeyDown, true);
  };
}
