// Mark edits of the annotation view as plain transforms of a mark list, and the shapes
// the canvas shows for them.

import type { ClipboardMark, ResolvedClipboardMark } from '../images/canvas/clipboard';
import type { CanvasShape } from '../images/canvas/paintShapes';
import type { PlainBox } from '../images/canvas/geometry';
import { detectionSizeUm, formatUm } from '../images/measure';
import type { ExampleMark, ImportedImage, Label, Shape } from '../projects/types';
import { makeId } from '../ground/ids';

export interface PendingShape {
  /** Provisional, never stored. */
  id: string;
  box: PlainBox;
  shape: Shape;
}

const MISSING_LABEL_COLOR = '#fff';

export function newPending(box: PlainBox, shape: Shape): PendingShape {
  return { id: makeId('pend_'), box: { x: box.x, y: box.y, w: box.w, h: box.h }, shape };
}

export function newMark(box: PlainBox, shape: Shape, labelId: string, note?: string): ExampleMark {
  const text = note?.trim();
  return { id: makeId('m_'), shape, x: box.x, y: box.y, w: box.w, h: box.h, labelId, ...(text ? { note: text } : {}) };
}

function mapMark(marks: ExampleMark[], id: string, change: (m: ExampleMark) => ExampleMark): ExampleMark[] {
  let changed = false;
  const next = marks.map((m) => {
    if (m.id !== id) return m;
    const c = change(m);
    if (c !== m) changed = true;
    return c;
  });
  return changed ? next : marks;
}

export const withoutMark = (marks: ExampleMark[], id: string): ExampleMark[] =>
  marks.some((m) => m.id === id) ? marks.filter((m) => m.id !== id) : marks;

export const relabelled = (marks: ExampleMark[], id: string, labelId: string): ExampleMark[] =>
  mapMark(marks, id, (m) => (m.labelId === labelId ? m : { ...m, labelId }));

export const withBox = (marks: ExampleMark[], id: string, b: PlainBox): ExampleMark[] =>
  mapMark(marks, id, (m) => (m.x === b.x && m.y === b.y && m.w === b.w && m.h === b.h ? m : { ...m, x: b.x, y: b.y, w: b.w, h: b.h }));

/** The trimmed note is stored; an empty one removes the key. */
export const withNote = (marks: ExampleMark[], id: string, note: string): ExampleMark[] =>
  mapMark(marks, id, (m) => {
    const text = note.trim();
    if ((m.note ?? '') === text) return m;
    const { note: _old, ...rest } = m;
    return text ? { ...rest, note: text } : rest;
  });

/** The selected mark, or all of them, ready for the clipboard; a missing label travels as an empty name. */
export function clipboardFrom(marks: readonly ExampleMark[], labels: readonly Label[], selectedId: string | null): ClipboardMark[] {
  const chosen = selectedId ? marks.filter((m) => m.id === selectedId) : marks;
  return chosen.map((m) => ({
    shape: m.shape,
    x: m.x,
    y: m.y,
    w: m.w,
    h: m.h,
    labelId: m.labelId,
    labelName: labels.find((l) => l.id === m.labelId)?.name ?? '',
    ...(m.note !== undefined && { note: m.note }),
  }));
}

export function pastedMarks(items: readonly ResolvedClipboardMark[]): ExampleMark[] {
  return items.map((i) => newMark(i, i.shape, i.targetLabelId, i.note));
}

export function canvasShapes(marks: readonly ExampleMark[], labels: readonly Label[]): CanvasShape[] {
  const colors = new Map(labels.map((l) => [l.id, l.color]));
  return marks.map((m, i) => ({
    id: m.id,
    x: m.x,
    y: m.y,
    w: m.w,
    h: m.h,
    shape: m.shape,
    color: colors.get(m.labelId) ?? MISSING_LABEL_COLOR,
    tag: String(i + 1),
    noteDot: !!m.note,
  }));
}

/** A mark's size: its equal-area diameter in micrometres when calibrated, else its pixel box. */
export function markSizeText(mark: ExampleMark, image: Pick<ImportedImage, 'width' | 'height'>, umPerPx: number | null): string {
  if (umPerPx) return formatUm(detectionSizeUm(mark, image, umPerPx).diameter);
  return `${Math.round(mark.w * image.width)}×${Math.round(mark.h * image.height)} px`;
}
