// The analysis image editor's keys, decided apart from the listener.

import { screenKeyAction, stepIndex, type ScreenKeyAction, type ScreenKeyMap } from '../../images/canvas/screenKeys';

export type EditorKeyAction = ScreenKeyAction;

export interface EditorKeyContext {
  inTextEntry: boolean;
  /** A drawn shape waits for its label. */
  pending: boolean;
  editable: boolean;
  counting: boolean;
}

interface KeyPress {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
}

/**
 * Shift is left to the canvas; a pending shape keeps every single key for its label; the
 * arrows stop at the batch's ends.
 */
export const EDITOR_KEYS: ScreenKeyMap = {
  shiftBlocks: true,
  toolsWhilePending: false,
  arrowsWrap: false,
};

export function editorKeyAction(e: KeyPress, c: EditorKeyContext): EditorKeyAction | null {
  return screenKeyAction(EDITOR_KEYS, e, { ...c, hasImage: true });
}

/** The neighbour of a photo among the navigable ones; none past either end. */
export function neighbour<T extends { id: string }>(images: readonly T[], id: string, by: -1 | 1): T | undefined {
  const next = stepIndex(
    EDITOR_KEYS,
    images.findIndex((x) => x.id === id),
    by,
    images.length,
  );
  return next === null ? undefined : images[next];
}
