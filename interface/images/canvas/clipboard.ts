// The mark clipboard: marks copied on one picture and pasted on another, in this page
// only. Labels travel by id and by name, so marks can move between projects whose labels
// share names.

import type { Shape } from '../../projects/types';

export interface ClipboardMark {
  shape: Shape;
  x: number;
  y: number;
  w: number;
  h: number;
  labelId: string;
  labelName: string;
  note?: string;
}

export interface ResolvedClipboardMark extends ClipboardMark {
  targetLabelId: string;
}

export const markClipboard: { marks: ClipboardMark[] } = { marks: [] };

/** Replaces the clipboard with copies of the marks. */
export function copyMarks(marks: readonly ClipboardMark[]): void {
  markClipboard.marks = marks.map((m) => ({
    shape: m.shape,
    x: m.x,
    y: m.y,
    w: m.w,
    h: m.h,
    labelId: m.labelId,
    labelName: m.labelName,
    ...(m.note !== undefined && { note: m.note }),
  }));
}

const nameKey = (name: string) => name.trim().toLowerCase();

/** Each copied mark matched to a label here by id, else by name; names without a match are listed once. */
export function resolveClipboardMarks(
  labels: readonly { id: string; name: string }[],
  marks: readonly ClipboardMark[] = markClipboard.marks,
): { items: ResolvedClipboardMark[]; skipped: string[] } {
  const items: ResolvedClipboardMark[] = [];
  const skipped: string[] = [];
  for (const mark of marks) {
    const target = labels.find((l) => l.id === mark.labelId) ?? labels.find((l) => nameKey(l.name) === nameKey(mark.labelName));
    if (target) items.push({ ...mark, targetLabelId: target.id });
    else if (!skipped.includes(mark.labelName)) skipped.push(mark.labelName);
  }
  return { items, skipped };
}

export function copiedMarksMessage(count: number): string {
  return count === 1 ? 'Se copió 1 marca' : `Se copiaron ${count} marcas`;
}

export function pastedMarksMessage(count: number, skipped: readonly string[]): string {
  const head = count === 1 ? 'Se pegó 1 marca' : `Se pegaron ${count} marcas`;
  if (skipped.length === 0) return head;
  return `${head}. Se omitieron las de ${skipped.map((n) => `«${n}»`).join(', ')} (etiqueta inexistente aquí)`;
}
