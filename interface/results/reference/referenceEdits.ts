// Changes of a reference count: its marks, with one undo history per image, and its completion.
// Every change reads the image's current marks from the store, so edits from two places never
// overwrite each other.

import { findAnalysis, stampAudit, withImage } from '../../analysis/records';
import type { AnalysisImage, Box, ReferenceCount, ReferenceMark } from '../../projects/types';
import { pluralize } from '../../ground/format';
import { makeId } from '../../ground/ids';
import { useAppStore, type AppState } from '../../ground/store';
import { UndoStacks } from './undoStacks';

export interface StoreHandle {
  getState: () => AppState;
}

const histories = new UndoStacks<ReferenceMark[]>(200);
const NO_MARKS: ReferenceMark[] = [];

function historyKey(analysisId: string, imageId: string): string {
  return `${analysisId}/${imageId}`;
}

function currentImage(analysisId: string, imageId: string, store: StoreHandle): AnalysisImage | undefined {
  return findAnalysis(store.getState().project, analysisId)?.images.find((i) => i.id === imageId);
}

export function referenceStateText(reference: ReferenceCount | undefined): string {
  const n = reference?.marks.length ?? 0;
  return `${reference?.complete ? 'completa' : 'sin completar'} · ${pluralize(n, 'marca', 'marcas')}`;
}

/**
 * Writes an image's reference. Marks change no result of an open analysis, so they are not
 * audited there; on a locked analysis they are the one thing that still changes what it
 * reports (the accuracy, its sheet, the notes file), so every change that touches a complete
 * reference is logged with who and when.
 */
function writeReference(
  analysisId: string,
  imageId: string,
  next: (reference: ReferenceCount | undefined) => ReferenceCount,
  store: StoreHandle,
): void {
  const state = store.getState();
  const analysis = findAnalysis(state.project, analysisId);
  const image = analysis?.images.find((i) => i.id === imageId);
  if (!analysis || !image) return;
  const before = image.reference;
  const after = next(before);
  const audited = analysis.locked !== undefined && (before?.complete === true || after.complete);
  const entries = audited
    ? stampAudit([{ action: 'reference', imageId, from: referenceStateText(before), to: referenceStateText(after) }], state.currentUserLabel())
    : [];
  state.updateAnalysis(analysisId, (a) => {
    const edited = withImage(a, imageId, (i) => ({ ...i, reference: after }));
    return entries.length > 0 ? { ...edited, audit: [...(a.audit ?? []), ...entries] } : edited;
  });
}

/** Replaces an image's marks, keeping its completion (not complete for a first mark). */
export function setReferenceMarks(analysisId: string, imageId: string, marks: ReferenceMark[], store: StoreHandle = useAppStore): void {
  writeReference(analysisId, imageId, (r) => ({ ...(r ?? { complete: false }), marks }), store);
}

/** Ticks or unticks "Marqué todas las células de esta imagen". */
export function setReferenceComplete(
  analysisId: string,
  imageId: string,
  complete: boolean,
  store: StoreHandle = useAppStore,
  now = Date.now(),
): void {
  const email = store.getState().user?.email;
  writeReference(
    analysisId,
    imageId,
    (r) => {
      const { by: _by, at: _at, ...rest } = r ?? { marks: [], complete: false };
      if (!complete) return { ...rest, complete: false };
      return { ...rest, complete: true, ...(email ? { by: email } : {}), at: now };
    },
    store,
  );
}

export type MarkPatch = Partial<Box>;

/** The one way marks change: a new list becomes one undo step; the same list changes nothing. */
export function changeMarks(
  analysisId: string,
  imageId: string,
  compute: (marks: ReferenceMark[]) => ReferenceMark[],
  store: StoreHandle = useAppStore,
): boolean {
  const image = currentImage(analysisId, imageId, store);
  if (!image) return false;
  const current = image.reference?.marks ?? NO_MARKS;
  const next = compute(current);
  if (next === current) return false;
  histories.record(historyKey(analysisId, imageId), current);
  setReferenceMarks(analysisId, imageId, next, store);
  return true;
}

export function undoMarks(analysisId: string, imageId: string, direction: 'undo' | 'redo', store: StoreHandle = useAppStore): boolean {
  const image = currentImage(analysisId, imageId, store);
  if (!image) return false;
  const key = historyKey(analysisId, imageId);
  const current = image.reference?.marks ?? NO_MARKS;
  const restored = direction === 'undo' ? histories.undo(key, current) : histories.redo(key, current);
  if (!restored) return false;
  setReferenceMarks(analysisId, imageId, restored, store);
  return true;
}

export function canStep(analysisId: string, imageId: string, direction: 'undo' | 'redo'): boolean {
  const key = historyKey(analysisId, imageId);
  return direction === 'undo' ? histories.canUndo(key) : histories.canRedo(key);
}

// ---- list transforms: each answers the same list when nothing changes ----------------------

export function addMark(marks: ReferenceMark[], box: Omit<Box, 'shape'>, shape: Box['shape'], labelId: string, id = makeId('ref_')): ReferenceMark[] {
  return [...marks, { id, shape, x: box.x, y: box.y, w: box.w, h: box.h, labelId }];
}

export function patchMark(marks: ReferenceMark[], id: string, patch: MarkPatch): ReferenceMark[] {
  const index = marks.findIndex((m) => m.id === id);
  if (index < 0) return marks;
  const mark = marks[index];
  const changed = (Object.keys(patch) as (keyof MarkPatch)[]).some((k) => patch[k] !== undefined && patch[k] !== mark[k]);
  if (!changed) return marks;
  const next = [...marks];
  next[index] = { ...mark, ...patch };
  return next;
}

export function removeMark(marks: ReferenceMark[], id: string): ReferenceMark[] {
  return marks.some((m) => m.id === id) ? marks.filter((m) => m.id !== id) : marks;
}

export function relabelMark(marks: ReferenceMark[], id: string, labelId: string): ReferenceMark[] {
  const index = marks.findIndex((m) => m.id === id);
  if (index < 0 || marks[index].labelId === labelId) return marks;
  const next = [...marks];
  next[index] = { ...marks[index], labelId };
  return next;
}
