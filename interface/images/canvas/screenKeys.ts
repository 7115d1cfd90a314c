// The single keys of the screens that edit marks on a canvas (the analysis image editor and
// the training screen), decided in one place. Each screen declares where it differs. The keys
// of the actions a screen publishes (P, N, M, Delete) are run by the menu bar's key listener;
// `actionKeyAccepts` gives the screen's rules for them.

import type { ShortcutPress } from '../../ground/store';
import { markEditKey, type MarkEditKey } from './canvasKeys';

export type DrawTool = 'select' | 'rect' | 'ellipse';

export type ScreenKeyAction =
  MarkEditKey | { kind: 'escape' } | { kind: 'step'; by: -1 | 1 } | { kind: 'tool'; tool: DrawTool } | { kind: 'digit'; n: number };

/** The published actions whose keys follow a canvas screen's rules: P, N or M, and Delete. */
export type KeyedAction = 'quickCount' | 'panel' | 'delete';

export interface ScreenKeyContext {
  inTextEntry: boolean;
  /** A drawn shape waits for its label. */
  pending: boolean;
  /** The marks on display may be changed (a locked analysis may not). */
  editable: boolean;
  /** A picture is on display. */
  hasImage: boolean;
  counting: boolean;
}

/** Where one canvas screen's keys differ from the other's. */
export interface ScreenKeyMap {
  /** Shift with a single key does nothing. */
  shiftBlocks: boolean;
  /** R, C and V still switch tools while a drawn shape waits for its label. */
  toolsWhilePending: boolean;
  /** The arrows go round from the last picture to the first, or stop at either end. */
  arrowsWrap: boolean;
}

interface KeyPress {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
}

const TOOL_KEYS: Readonly<Record<string, DrawTool>> = { v: 'select', r: 'rect', c: 'ellipse' };

/**
 * Whether a key press is the screen's to look at: not typed into a field, not with Alt (never
 * under a modal dialog either: the window key listener does not call the screen then). The
 * review queue starts from the same rule.
 */
export function screenOwnsKey(e: Pick<KeyPress, 'altKey'>, c: Pick<ScreenKeyContext, 'inTextEntry'>): boolean {
  return !c.inTextEntry && !e.altKey;
}

export function screenKeyAction(map: ScreenKeyMap, e: KeyPress, c: ScreenKeyContext): ScreenKeyAction | null {
  if (!screenOwnsKey(e, c)) return null;
  const edit = markEditKey(e, c.pending);
  if (edit !== undefined) return edit;
  if (e.shiftKey && map.shiftBlocks) return null;
  const key = e.key.length === 1 ? e.key.toLowerCase() : e.key;
  const tool = TOOL_KEYS[key];
  if (tool) return c.editable && (!c.pending || map.toolsWhilePending) ? { kind: 'tool', tool } : null;
  if (c.pending) return null;
  if (key === 'Escape') return { kind: 'escape' };
  if (key === 'ArrowLeft') return { kind: 'step', by: -1 };
  if (key === 'ArrowRight') return { kind: 'step', by: 1 };
  if (!c.editable) return null;
  if (/^[1-9]$/.test(key)) return { kind: 'digit', n: Number(key) };
  return null;
}

/**
 * Whether the key of a published action acts on this screen now (the field, dialog and Alt
 * rules are the key listener's): P starts the quick counter only while it is off, with a
 * picture that can be edited; the panels' keys N and M work on a photo that cannot be edited
 * too; Delete only where marks may change; none while a drawn shape waits for its label.
 */
export function actionKeyAccepts(
  map: ScreenKeyMap,
  action: KeyedAction,
  e: ShortcutPress,
  c: Pick<ScreenKeyContext, 'pending' | 'editable' | 'hasImage' | 'counting'>,
): boolean {
  if ((e.shiftKey && map.shiftBlocks) || c.pending) return false;
  if (action === 'quickCount') return c.editable && c.hasImage && !c.counting;
  return action === 'panel' || c.editable;
}

/** The position an arrow leads to among n pictures; null past either end when they do not wrap. */
export function stepIndex(map: Pick<ScreenKeyMap, 'arrowsWrap'>, i: number, by: number, n: number): number | null {
  if (n === 0) return null;
  if (map.arrowsWrap) return (((i + by) % n) + n) % n;
  if (i < 0) return null;
  const next = i + by;
  return next >= 0 && next < n ? next : null;
}
