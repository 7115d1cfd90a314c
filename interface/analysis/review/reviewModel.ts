// The review queue as plain functions: which AI detections are doubtful, in what order,
// what each decision writes, where the selection goes next, and the close-up geometry.

import type { Analysis, AnalysisImage, Detection, Label } from '../../projects/types';
import type { AuditInput } from '../records';

export const REVIEW_THRESHOLD = 0.6;

export interface ReviewFilters {
  threshold: number;
  includeMissing: boolean;
  onlyUnreviewed: boolean;
  /** Empty: every label. */
  labelIds: string[];
}

export const DEFAULT_FILTERS: ReviewFilters = { threshold: REVIEW_THRESHOLD, includeMissing: true, onlyUnreviewed: true, labelIds: [] };

export interface QueueItem {
  key: string;
  image: AnalysisImage;
  detection: Detection;
}

export const itemKey = (imageId: string, detectionId: string) => `${imageId}/${detectionId}`;

const isDoubtful = (d: Detection, threshold: number, includeMissing: boolean) =>
  !d.deleted && d.source !== 'manual' && (d.confidence === undefined ? includeMissing : d.confidence < threshold);

/** The whole queue (reviewed items included) and the part shown. */
export function buildQueue(analysis: Pick<Analysis, 'images'>, f: ReviewFilters): { all: QueueItem[]; visible: QueueItem[] } {
  const labels = new Set(f.labelIds);
  const all: QueueItem[] = [];
  for (const image of analysis.images) {
    if (image.status !== 'done') continue;
    for (const d of image.detections) {
      if (!isDoubtful(d, f.threshold, f.includeMissing)) continue;
      if (labels.size > 0 && !labels.has(d.labelId)) continue;
      all.push({ key: itemKey(image.id, d.id), image, detection: d });
    }
  }
  // Array sort is stable: ties keep the image and detection order.
  all.sort((a, b) => (a.detection.confidence ?? -1) - (b.detection.confidence ?? -1));
  return { all, visible: f.onlyUnreviewed ? all.filter((i) => !i.detection.reviewed) : all };
}

/** The batch view's badge: the switch for detections without confidence does not apply. */
export function countDoubtfulDetections(analysis: Pick<Analysis, 'images'>, threshold = REVIEW_THRESHOLD): number {
  let n = 0;
  for (const image of analysis.images) {
    if (image.status !== 'done') continue;
    for (const d of image.detections) if (!d.reviewed && isDoubtful(d, threshold, true)) n += 1;
  }
  return n;
}

export function confidenceColor(confidence: number | undefined): string {
  if (confidence === undefined) return 'var(--muted)';
  if (confidence < 0.4) return 'var(--danger)';
  if (confidence < 0.7) return 'var(--warn)';
  return 'var(--ok)';
}

/**
 * The current item's position: the selected key where it still is, else the position last
 * shown, limited to the last item; -1 for an empty queue.
 */
export function currentIndex(visible: readonly QueueItem[], selectedKey: string | null, lastPos: number): number {
  if (visible.length === 0) return -1;
  const i = selectedKey === null ? -1 : visible.findIndex((x) => x.key === selectedKey);
  return i >= 0 ? i : Math.min(Math.max(0, lastPos), visible.length - 1);
}

export type DecisionKind = 'accepted' | 'rejected' | 'relabeled';

export interface Decision {
  kind: DecisionKind;
  list: Detection[];
  audit: AuditInput;
}

type Namer = (labelId: string) => string;

function replaced(list: Detection[], id: string, next: Detection | null): Detection[] {
  return next === null ? list.filter((d) => d.id !== id) : list.map((d) => (d.id === id ? next : d));
}

/** What a decision on a detection writes; none when the detection is no longer in the list. */
export function decide(
  list: Detection[],
  detectionId: string,
  choice: { kind: 'accept' } | { kind: 'reject' } | { kind: 'relabel'; labelId: string },
  name: Namer,
): Decision | null {
  const d = list.find((x) => x.id === detectionId);
  if (!d) return null;
  if (choice.kind === 'accept' || (choice.kind === 'relabel' && choice.labelId === d.labelId)) {
    return {
      kind: 'accepted',
      list: replaced(list, d.id, { ...d, reviewed: true }),
      audit: { action: 'review', detectionId: d.id, to: name(d.labelId) },
    };
  }
  if (choice.kind === 'reject') {
    const next = d.source === 'ai' ? { ...d, deleted: true, reviewed: true } : null;
    return { kind: 'rejected', list: replaced(list, d.id, next), audit: { action: 'delete', detectionId: d.id, from: name(d.labelId) } };
  }
  const next: Detection = { ...d, labelId: choice.labelId, reviewed: true };
  if (d.source === 'ai' && d.aiLabelId === undefined) next.aiLabelId = d.labelId;
  return {
    kind: 'relabeled',
    list: replaced(list, d.id, next),
    audit: { action: 'relabel', detectionId: d.id, from: name(d.labelId), to: name(choice.labelId) },
  };
}

export interface Tally {
  accepted: number;
  rejected: number;
  relabeled: number;
}

export function tallyOf(kinds: readonly DecisionKind[]): Tally {
  const t: Tally = { accepted: 0, rejected: 0, relabeled: 0 };
  for (const k of kinds) t[k] += 1;
  return t;
}

/** Items per label in the shown queue, for the side list. */
export function countByLabelInQueue(visible: readonly QueueItem[], labels: readonly Label[]): number[] {
  const counts = new Map<string, number>();
  for (const i of visible) counts.set(i.detection.labelId, (counts.get(i.detection.labelId) ?? 0) + 1);
  return labels.map((l) => counts.get(l.id) ?? 0);
}

/**
 * The square of the picture a close-up shows, in pixels: centred on the box, three times its
 * longer side (at least 48 px), never larger than the picture's longer side.
 */
export function zoomSquare(d: Pick<Detection, 'x' | 'y' | 'w' | 'h'>, width: number, height: number): { x: number; y: number; side: number } {
  const bw = d.w * width;
  const bh = d.h * height;
  const side = Math.min(Math.max(width, height), Math.max(48, 3 * Math.max(bw, bh)));
  return { x: d.x * width + bw / 2 - side / 2, y: d.y * height + bh / 2 - side / 2, side };
}

/** Enlarged this much, a close-up shows its pixels instead of smoothing them. */
export const PIXELATED_ABOVE = 2.5;
