// The analysis image editor's keys, decided apart from the listener.

import type { EditorTool } from './editorModel';
import { markEditKey } from '../../images/canvas/canvasKeys';

export type EditorKeyAction =
  | { kind: 'undo' }
  | { kind: 'redo' }
  | { kind: 'copy' }
  | { kind: 'paste' }
  | { kind: 'escape' }
  | { kind: 'step'; by: -1 | 1 }
  | { kind: 'quickCount' }
  | { kind: 'neubauer' }
  | { kind: 'reference' }
  | { kind: 'tool'; tool: EditorTool }
  | { kind: 'delete' }
  | { kind: 'digit'; n: number };

export interface EditorKeyContext {
  inTextEntry: boolean;
  modalOpen: boolean;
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

const TOOL_KEYS: Record<string, EditorTool> = { v: 'select', r: 'rect', c: 'ellipse' };

export function editorKeyAction(e: KeyPress, c: EditorKeyContext): EditorKeyAction | null {
  if (c.inTextEntry || c.modalOpen || e.altKey) return null;
  const key = e.key.length === 1 ? e.key.toLowerCase() : e.key;
  const edit = markEditKey(e, c.pending);
  if (edit !== undefined) return edit;
  if (c.pending || e.shiftKey) return null;
  if (key === 'Escape') return { kind: 'escape' };
  if (key === 'ArrowLeft') return { kind: 'step', by: -1 };
  if (key === 'ArrowRight') return { kind: 'step', by: 1 };
  if (key === 'n') return { kind: 'neubauer' };
  if (key === 'm') return { kind: 'reference' };
  if (!c.editable) return null;
  if (key === 'p') return c.counting ? null : { kind: 'quickCount' };
  if (TOOL_KEYS[key]) return { kind: 'tool', tool: TOOL_KEYS[key] };
  if (key === 'Delete' || key === 'Backspace') return { kind: 'delete' };
  if (/^[1-9]$/.test(key)) return { kind: 'digit', n: Number(key) };
  return null;
}

/** The neighbour of a photo among the navigable ones; none past either end. */
export function neighbour<T extends { id: string }>(images: readonly T[], id: string, by: -1 | 1): T | undefined {
  const i = images.findIndex((x) => x.id === id);
  return i < 0 ? undefined : images[i + by];
}
