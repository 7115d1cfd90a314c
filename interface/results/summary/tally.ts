// What one image's detections add to a summary, by the labels they carry as stored. A
// detection list never changes in place, so its tally is kept for as long as the list
// lives: after an edit only the edited image is counted again, not the whole analysis.

import type { Detection } from '../../projects/types';

export interface ImageTally {
  /** Live detections per stored label id. */
  live: Map<string, number>;
  total: number;
  aiTotal: number;
  aiDeleted: number;
  aiRelabeled: number;
  manualAdded: number;
  /** Per quality label id (the AI's first label for AI detections): detections considered and corrected. */
  considered: Map<string, number>;
  corrected: Map<string, number>;
}

const tallies = new WeakMap<readonly Detection[], ImageTally>();

function bump(map: Map<string, number>, key: string): void {
  map.set(key, (map.get(key) ?? 0) + 1);
}

export function tallyDetections(detections: readonly Detection[]): ImageTally {
  const cached = tallies.get(detections);
  if (cached) return cached;
  const t: ImageTally = {
    live: new Map(),
    total: 0,
    aiTotal: 0,
    aiDeleted: 0,
    aiRelabeled: 0,
    manualAdded: 0,
    considered: new Map(),
    corrected: new Map(),
  };
  for (const d of detections) {
    if (!d.deleted) {
      bump(t.live, d.labelId);
      t.total += 1;
    }
    if (d.source === 'ai') {
      t.aiTotal += 1;
      const key = d.aiLabelId ?? d.labelId;
      bump(t.considered, key);
      const relabeled = !d.deleted && d.aiLabelId !== undefined && d.aiLabelId !== d.labelId;
      if (d.deleted) t.aiDeleted += 1;
      if (relabeled) t.aiRelabeled += 1;
      if (d.deleted || relabeled) bump(t.corrected, key);
    } else if (!d.deleted) {
      t.manualAdded += 1;
      bump(t.considered, d.labelId);
      bump(t.corrected, d.labelId);
    }
  }
  tallies.set(detections, t);
  return t;
}
