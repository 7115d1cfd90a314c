// Undo and redo of hand edits of detections, per image of an analysis. Whole lists are
// kept: they share their detection objects, so a step costs one array. In memory only.

import type { Detection } from '../projects/types';

export const MAX_UNDO_STEPS = 200;

interface Stacks {
  past: Detection[][];
  future: Detection[][];
}

export function createDetectionHistory() {
  const byImage = new Map<string, Stacks>();
  const key = (analysisId: string, imageId: string) => `${analysisId}/${imageId}`;
  const stacks = (analysisId: string, imageId: string): Stacks => {
    const k = key(analysisId, imageId);
    let s = byImage.get(k);
    if (!s) byImage.set(k, (s = { past: [], future: [] }));
    return s;
  };

  return {
    /** Records the list an edit replaces; a new edit drops the redo steps. */
    push(analysisId: string, imageId: string, current: Detection[]): void {
      const s = stacks(analysisId, imageId);
      s.past.push(current);
      if (s.past.length > MAX_UNDO_STEPS) s.past.shift();
      s.future = [];
    },
    /** The list to restore, with `current` moved to the other side; none when there is no step. */
    undo(analysisId: string, imageId: string, current: Detection[]): Detection[] | undefined {
      const s = byImage.get(key(analysisId, imageId));
      const previous = s?.past.pop();
      if (!s || !previous) return undefined;
      s.future.push(current);
      return previous;
    },
    redo(analysisId: string, imageId: string, current: Detection[]): Detection[] | undefined {
      const s = byImage.get(key(analysisId, imageId));
      const next = s?.future.pop();
      if (!s || !next) return undefined;
      s.past.push(current);
      if (s.past.length > MAX_UNDO_STEPS) s.past.shift();
      return next;
    },
    canUndo: (analysisId: string, imageId: string) => (byImage.get(key(analysisId, imageId))?.past.length ?? 0) > 0,
    canRedo: (analysisId: string, imageId: string) => (byImage.get(key(analysisId, imageId))?.future.length ?? 0) > 0,
    /** Whether a list is one of the steps that led to the current one (not one undone since). */
    isPast: (analysisId: string, imageId: string, list: Detection[]) => byImage.get(key(analysisId, imageId))?.past.includes(list) ?? false,
    /** Forgets one image's steps, or every image's of the analysis. */
    clear(analysisId: string, imageId?: string): void {
      if (imageId !== undefined) {
        byImage.delete(key(analysisId, imageId));
        return;
      }
      for (const k of [...byImage.keys()]) if (k.startsWith(`${analysisId}/`)) byImage.delete(k);
    },
  };
}

export type DetectionHistory = ReturnType<typeof createDetectionHistory>;
