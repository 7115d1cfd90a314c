// The training screen's keys, decided apart from the listener.

import { markEditKey } from '../images/canvas/canvasKeys';

export type TrainingTool = 'rect' | 'ellipse' | 'select';

export type TrainingKeyAction =
  | { kind: 'undo' }
  | { kind: 'redo' }
  | { kind: 'copy' }
  | { kind: 'paste' }
  | { kind: 'tool'; tool: TrainingTool }
  | { kind: 'quickCount' }
  | { kind: 'digit'; n: number }
  | { kind: 'step'; by: -1 | 1 }
  | { kind: 'delete' }
  | { kind: 'escape' };

export interface TrainingKeyContext {
  inTextEntry: boolean;
  modalOpen: boolean;
  pending: boolean;
  hasImage: boolean;
  counting: boolean;
}

interface KeyPress {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
}

const TOOL_KEYS: Record<string, TrainingTool> = { r: 'rect', c: 'ellipse', v: 'select' };

export function trainingKeyAction(e: KeyPress, c: TrainingKeyContext): TrainingKeyAction | null {
  if (c.inTextEntry || c.modalOpen || e.altKey) return null;
  const key = e.key.length === 1 ? e.key.toLowerCase() : e.key;
  const edit = markEditKey(e, c.pending);
  if (edit !== undefined) return edit;
  if (key === 'p') return c.hasImage && !c.pending && !c.counting ? { kind: 'quickCount' } : null;
  if (TOOL_KEYS[key]) return { kind: 'tool', tool: TOOL_KEYS[key] };
  if (c.pending) return null;
  if (/^[1-9]$/.test(key)) return { kind: 'digit', n: Number(key) };
  if (key === 'ArrowLeft') return { kind: 'step', by: -1 };
  if (key === 'ArrowRight') return { kind: 'step', by: 1 };
  if (key === 'Delete' || key === 'Backspace') return { kind: 'delete' };
  if (key === 'Escape') return { kind: 'escape' };
  return null;
}

/** The next position when stepping through n images, wrapping at both ends. */
export function wrapIndex(i: number, by: number, n: number): number {
  return n === 0 ? 0 : (((i + by) % n) + n) % n;
}
