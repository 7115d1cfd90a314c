// The hand edits of an image's detections as plain transforms: each answers the new list
// (the very same list when nothing changes) and the audit entries that record it.

import type { ResolvedClipboardMark } from '../../images/canvas/clipboard';
import type { PlainBox } from '../../images/canvas/geometry';
import type { Detection, Label, Shape } from '../../projects/types';
import { makeId } from '../../ground/ids';
import type { AppState } from '../../ground/store/types';
import { findAnalysis, type AuditInput } from '../records';

export interface Edit {
  list: Detection[];
  audit: AuditInput[];
}

export const MISSING_LABEL_NAME = 'Etiqueta eliminada';
/** A box whose side changed by more than this is resized; otherwise it only moved. */
export const RESIZE_EPSILON = 0.000001;

/** The label names audit texts use: the label's own, or "Etiqueta eliminada". */
export function labelNamer(labels: readonly Pick<Label, 'id' | 'name'>[]): (id: string) => string {
  const names = new Map(labels.map((l) => [l.id, l.name]));
  return (id) => names.get(id) ?? MISSING_LABEL_NAME;
}

type Namer = (labelId: string) => string;

const unchanged = (list: Detection[]): Edit => ({ list, audit: [] });

function replaceOne(
  list: Detection[],
  id: string,
  change: (d: Detection) => Detection | null,
): { list: Detection[]; before?: Detection; after?: Detection | null } {
  const i = list.findIndex((d) => d.id === id);
  if (i < 0) return { list };
  const before = list[i];
  const after = change(before);
  if (after === before) return { list };
  const next = list.slice();
  if (after === null) next.splice(i, 1);
  else next[i] = after;
  return { list: next, before, after };
}

/**
 * A new label for one detection. An AI detection remembers the first label the AI gave in
 * `aiLabelId`; a hand-made one has no AI label to remember.
 */
export function relabelDetection(list: Detection[], id: string, labelId: string, name: Namer): Edit {
  const r = replaceOne(list, id, (d) => {
    if (d.labelId === labelId) return d;
    const next: Detection = { ...d, labelId };
    if (d.source === 'manual') delete next.aiLabelId;
    else next.aiLabelId = d.aiLabelId ?? d.labelId;
    return next;
  });
  if (!r.before) return unchanged(list);
  return { list: r.list, audit: [{ action: 'relabel', detectionId: id, from: name(r.before.labelId), to: name(labelId) }] };
}

/** A hand-made detection goes; an AI one stays, flagged, so the correction counts and can be restored. */
export function deleteDetection(list: Detection[], id: string, name: Namer): Edit {
  const r = replaceOne(list, id, (d) => (d.deleted ? d : d.source === 'manual' ? null : { ...d, deleted: true }));
  if (!r.before) return unchanged(list);
  return { list: r.list, audit: [{ action: 'delete', detectionId: id, from: name(r.before.labelId) }] };
}

export function restoreDeleted(list: Detection[], name: Namer): Edit {
  const audit: AuditInput[] = [];
  const next = list.map((d) => {
    if (!d.deleted) return d;
    audit.push({ action: 'restore', detectionId: d.id, to: name(d.labelId) });
    return { ...d, deleted: false };
  });
  return audit.length === 0 ? unchanged(list) : { list: next, audit };
}

function manualDetection(box: PlainBox, shape: Shape, labelId: string): Detection {
  return { id: makeId('d_'), shape, x: box.x, y: box.y, w: box.w, h: box.h, labelId, source: 'manual' };
}

export function addDetection(list: Detection[], box: PlainBox, shape: Shape, labelId: string, name: Namer): Edit & { id: string } {
  const d = manualDetection(box, shape, labelId);
  return { list: [...list, d], audit: [{ action: 'add', detectionId: d.id, to: name(labelId) }], id: d.id };
}

export function setDetectionBox(list: Detection[], id: string, box: PlainBox, name: Namer): Edit {
  const r = replaceOne(list, id, (d) =>
    d.x === box.x && d.y === box.y && d.w === box.w && d.h === box.h ? d : { ...d, x: box.x, y: box.y, w: box.w, h: box.h },
  );
  if (!r.before) return unchanged(list);
  // Binary fractions make a side changed by exactly the threshold differ by a hair more.
  const beyond = (a: number, b: number) => Math.abs(a - b) > RESIZE_EPSILON + 1e-12;
  const resized = beyond(r.before.w, box.w) || beyond(r.before.h, box.h);
  return { list: r.list, audit: [{ action: resized ? 'resize' : 'move', detectionId: id, to: name(r.before.labelId) }] };
}

export function pasteDetections(list: Detection[], items: readonly ResolvedClipboardMark[]): Edit {
  if (items.length === 0) return unchanged(list);
  const added = items.map((m) => manualDetection(m, m.shape, m.targetLabelId));
  return { list: [...list, ...added], audit: [{ action: 'paste', to: `${items.length} ${items.length === 1 ? 'marca' : 'marcas'}` }] };
}

/**
 * Runs one edit against the image as it is in the store now, through the audited edit path;
 * an edit that changes nothing, or of a locked analysis, writes nothing and answers null.
 */
export function applyEdit(
  state: Pick<AppState, 'project' | 'editDetections'>,
  analysisId: string,
  imageId: string,
  make: (list: Detection[]) => Edit,
): Edit | null {
  const analysis = findAnalysis(state.project, analysisId);
  const list = analysis?.images.find((i) => i.id === imageId)?.detections;
  if (!analysis || analysis.locked || !list) return null;
  const result = make(list);
  if (result.list === list) return null;
  state.editDetections(analysisId, imageId, () => result.list, result.audit);
  return result;
}
