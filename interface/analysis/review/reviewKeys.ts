// The review queue's keys, decided apart from the listener.

import { markEditKey } from '../../images/canvas/canvasKeys';
import { screenOwnsKey } from '../../images/canvas/screenKeys';

export type ReviewKeyAction =
  { kind: 'undo' } | { kind: 'accept' } | { kind: 'reject' } | { kind: 'step'; by: -1 | 1 } | { kind: 'open' } | { kind: 'relabel'; index: number };

interface KeyPress {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
  target: EventTarget | null;
}

/**
 * Where the queue leaves a key alone: text fields, selectors and editable elements take
 * every key; a focused slider keeps its arrows (and Home, End, Page keys) to move itself;
 * a focused button keeps Enter, which presses it.
 */
export function keyBelongsToTarget(e: Pick<KeyPress, 'key' | 'target'>): boolean {
  const el = e.target as HTMLElement | null;
  if (!el || typeof el.tagName !== 'string') return false;
  const tag = el.tagName.toLowerCase();
  if (tag === 'button') return e.key === 'Enter';
  if (tag === 'textarea' || tag === 'select' || el.isContentEditable || el.getAttribute?.('contenteditable') === 'true') return true;
  if (tag !== 'input') return false;
  const type = (el as HTMLInputElement).type;
  if (type === 'range') return /^(Arrow|Home$|End$|Page)/.test(e.key);
  return type !== 'checkbox' && type !== 'radio' && type !== 'button';
}

export function reviewKeyAction(e: KeyPress): ReviewKeyAction | null {
  if (!screenOwnsKey(e, { inTextEntry: keyBelongsToTarget(e) })) return null;
  // The queue's decisions are undone one by one; there is no redo and no clipboard here.
  const edit = markEditKey(e, true);
  if (edit !== undefined) return edit?.kind === 'undo' ? edit : null;
  const key = e.key.length === 1 ? e.key.toLowerCase() : e.key;
  if (key === 'a' || key === 'Enter') return { kind: 'accept' };
  if (key === 'x' || key === 'Delete' || key === 'Backspace') return { kind: 'reject' };
  if (key === 'ArrowRight') return { kind: 'step', by: 1 };
  if (key === 'ArrowLeft') return { kind: 'step', by: -1 };
  if (key === 'o') return { kind: 'open' };
  if (/^[1-9]$/.test(key)) return { kind: 'relabel', index: Number(key) - 1 };
  return null;
}
