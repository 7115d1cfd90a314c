// The canvas's own keys, decided apart from the listener so the rules read in one place.

export type CanvasKeyAction = 'fit' | 'zoomIn' | 'zoomOut' | 'hideMarks' | 'leaveFullscreen';

export interface CanvasKeyContext {
  inTextEntry: boolean;
  /** A modal dialog is open and the canvas is not inside it. */
  blockedByModal: boolean;
  inDialog: boolean;
  fullscreen: boolean;
  /** A shape is pending or selected: Escape belongs to the host then. */
  hostHoldsEscape: boolean;
}

interface KeyPress {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
}

export type MarkEditKey = { kind: 'undo' } | { kind: 'redo' } | { kind: 'copy' } | { kind: 'paste' };

/**
 * Ctrl/Cmd keys every screen that edits marks shares: undo, redo and the mark
 * clipboard (not while a drawn shape waits for its label). Undefined when the
 * key carries no Ctrl/Cmd, so the screen goes on with its own keys; null when it
 * does and means nothing here.
 */
export function markEditKey(e: KeyPress & { shiftKey: boolean }, pending: boolean): MarkEditKey | null | undefined {
  if (!e.ctrlKey && !e.metaKey) return undefined;
  const key = e.key.length === 1 ? e.key.toLowerCase() : e.key;
  if (key === 'z') return { kind: e.shiftKey ? 'redo' : 'undo' };
  if (key === 'y') return { kind: 'redo' };
  if (key === 'c' && !pending) return { kind: 'copy' };
  if (key === 'v' && !pending) return { kind: 'paste' };
  return null;
}

/** Whether the key is ours to look at at all. */
export function canvasKeyApplies(e: KeyPress, c: Pick<CanvasKeyContext, 'inTextEntry' | 'blockedByModal'>): boolean {
  return !c.inTextEntry && !c.blockedByModal && !e.ctrlKey && !e.metaKey && !e.altKey;
}

/**
 * The keys the canvas answers itself. Outside a dialog, 0, + and − and F run the view actions
 * the canvas publishes, through the menu bar's key listener; a canvas inside a dialog
 * publishes none, so it zooms on its own keys there (and never goes full screen).
 */
export function canvasKeyAction(e: KeyPress, c: CanvasKeyContext): CanvasKeyAction | null {
  if (!canvasKeyApplies(e, c)) return null;
  switch (e.key) {
    case '0':
      return c.inDialog ? 'fit' : null;
    case '+':
    case '=':
      return c.inDialog ? 'zoomIn' : null;
    case '-':
      return c.inDialog ? 'zoomOut' : null;
    case 'h':
    case 'H':
      return c.inDialog ? null : 'hideMarks';
    case 'Escape':
      return c.fullscreen && !c.hostHoldsEscape ? 'leaveFullscreen' : null;
    default:
      return null;
  }
}
