// Per-image undo history of training marks: whole mark lists, newest last. It lives in
// memory for the page's lifetime and is never saved.

import type { ExampleMark } from '../projects/types';

export const MARK_UNDO_LIMIT = 200;

export interface MarkHistory {
  past: ExampleMark[][];
  future: ExampleMark[][];
}

export const EMPTY_HISTORY: MarkHistory = { past: [], future: [] };

/** The history after an edit away from `current`: one more step back, nothing ahead. */
export function recordEdit(h: MarkHistory, current: ExampleMark[]): MarkHistory {
  const past = [...h.past, current];
  return { past: past.length > MARK_UNDO_LIMIT ? past.slice(past.length - MARK_UNDO_LIMIT) : past, future: [] };
}

export function stepBack(h: MarkHistory, current: ExampleMark[]): { history: MarkHistory; marks: ExampleMark[] } | null {
  if (h.past.length === 0) return null;
  return { history: { past: h.past.slice(0, -1), future: [...h.future, current] }, marks: h.past[h.past.length - 1] };
}

export function stepForward(h: MarkHistory, current: ExampleMark[]): { history: MarkHistory; marks: ExampleMark[] } | null {
  if (h.future.length === 0) return null;
  return { history: { past: [...h.past, current], future: h.future.slice(0, -1) }, marks: h.future[h.future.length - 1] };
}

/** Puts a removed mark back where it was, unless it is already there: the undo of one deletion. */
export function withMarkRestored(marks: ExampleMark[], mark: ExampleMark, index: number): ExampleMark[] {
  if (marks.some((m) => m.id === mark.id)) return marks;
  const at = Math.max(0, Math.min(index, marks.length));
  return [...marks.slice(0, at), mark, ...marks.slice(at)];
}
