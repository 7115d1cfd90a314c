// The validation queue: a random pick of images that the results screen hands to the image
// editor, kept in session storage so a reload keeps it. The editor opens in reference mode
// because the focus that leads it there says so (`Focus.referenceMode`).

import type { AnalysisImage } from '../../projects/types';

export const QUEUE_KEY = 'vireta.referenceQueue';

export interface ReferenceQueue {
  analysisId: string;
  imageIds: string[];
}

export function openReferenceQueue(queue: ReferenceQueue): void {
  try {
    sessionStorage.setItem(QUEUE_KEY, JSON.stringify(queue));
  } catch {
    // Without session storage the editor still opens in reference mode; only the queue is lost.
  }
}

export function referenceQueueIds(analysisId: string): string[] {
  let stored: unknown;
  try {
    stored = JSON.parse(sessionStorage.getItem(QUEUE_KEY) ?? 'null');
  } catch {
    return [];
  }
  if (typeof stored !== 'object' || stored === null) return [];
  const { analysisId: owner, imageIds } = stored as Partial<ReferenceQueue>;
  if (owner !== analysisId || !Array.isArray(imageIds)) return [];
  return imageIds.filter((id): id is string => typeof id === 'string');
}

/** Done images whose hand count is not complete yet: what a validation can still pick. */
export function validationCandidates(images: readonly AnalysisImage[]): AnalysisImage[] {
  return images.filter((i) => i.status === 'done' && i.reference?.complete !== true);
}

/** Up to `n` ids in uniformly random order (Fisher–Yates over a copy). */
export function pickRandom(ids: readonly string[], n: number, random: () => number = Math.random): string[] {
  const copy = [...ids];
  for (let i = copy.length - 1; i > 0; i--) {
    const j = Math.floor(random() * (i + 1));
    [copy[i], copy[j]] = [copy[j], copy[i]];
  }
  return copy.slice(0, n);
}

export interface QueuePosition {
  position: number;
  length: number;
  /** The next image to count, or none when every queued image is complete. */
  next: string | null;
}

/** Where the current image stands in the queue; none when it is not queued. */
export function queuePosition(
  queueIds: readonly string[],
  images: readonly Pick<AnalysisImage, 'id' | 'reference'>[],
  currentId: string,
): QueuePosition | null {
  const byId = new Map(images.map((i) => [i.id, i]));
  const queue = queueIds.filter((id) => byId.has(id));
  const index = queue.indexOf(currentId);
  if (index < 0) return null;
  const open = (id: string) => id !== currentId && byId.get(id)?.reference?.complete !== true;
  const next = queue.slice(index + 1).find(open) ?? queue.find(open) ?? null;
  return { position: index + 1, length: queue.length, next };
}
