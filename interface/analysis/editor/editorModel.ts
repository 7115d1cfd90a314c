// What the analysis image editor shows, as plain functions of the records: the photos it
// steps through, the shapes on the canvas, the label counts, the detection list and the
// key help.

import type { CanvasShape } from '../../images/canvas/paintShapes';
import type { Analysis, AnalysisImage, Detection, Label } from '../../projects/types';
import { DELETE_KEY_LABEL, MOD_KEY_LABEL } from '../../ground/keys';
import { liveDetections } from '../records';
import { MISSING_LABEL_NAME } from './editorEdits';

export type EditorTool = 'select' | 'rect' | 'ellipse';
export type ListOrder = 'number' | 'confidence';

export const EDITOR_TOOLS: readonly { tool: EditorTool; name: string; key: string; icon: 'select' | 'rect' | 'ellipse' }[] = [
  { tool: 'select', name: 'Seleccionar y mover', key: 'V', icon: 'select' },
  { tool: 'rect', name: 'Rectángulo', key: 'R', icon: 'rect' },
  { tool: 'ellipse', name: 'Círculo / elipse', key: 'C', icon: 'ellipse' },
];

/** Tags are drawn only while they stay readable. */
export const TAGS_BELOW = 250;
const MISSING_LABEL_COLOR = '#fff';

/** The photos the arrows step through: done or failed, in batch order. */
export function navigableImages(analysis: Pick<Analysis, 'images'>): AnalysisImage[] {
  return analysis.images.filter((i) => i.status === 'done' || i.status === 'error');
}

export function editorShapes(live: readonly Detection[], labels: readonly Label[]): CanvasShape[] {
  const colors = new Map(labels.map((l) => [l.id, l.color]));
  return live.map((d, i) => ({
    id: d.id,
    shape: d.shape,
    x: d.x,
    y: d.y,
    w: d.w,
    h: d.h,
    color: colors.get(d.labelId) ?? MISSING_LABEL_COLOR,
    tag: String(i + 1),
    dashed: d.source === 'manual',
  }));
}

export interface LabelRow {
  label: Label;
  count: number;
  /** Whole percent of the live detections. */
  percent: number;
  /** 1 to 9, or none past the ninth label. */
  key?: number;
}

export function labelRows(labels: readonly Label[], live: readonly Detection[]): LabelRow[] {
  const counts = new Map<string, number>();
  for (const d of live) counts.set(d.labelId, (counts.get(d.labelId) ?? 0) + 1);
  return labels.map((label, i) => {
    const count = counts.get(label.id) ?? 0;
    return { label, count, percent: live.length === 0 ? 0 : Math.round((count / live.length) * 100), ...(i < 9 ? { key: i + 1 } : {}) };
  });
}

export interface ListRow {
  detection: Detection;
  /** 1-based position among the live detections: the tag on the canvas. */
  number: number;
}

/** The side list: by number, or lowest confidence first with the ones without confidence last. */
export function detectionRows(live: readonly Detection[], order: ListOrder): ListRow[] {
  const rows = live.map((detection, i) => ({ detection, number: i + 1 }));
  if (order === 'number') return rows;
  const key = (r: ListRow) => r.detection.confidence ?? Infinity;
  return rows.sort((a, b) => key(a) - key(b) || a.number - b.number);
}

/** What the right side of a list row says about a detection. */
export function detectionStatus(d: Detection): string {
  if (d.source === 'manual') return 'Manual';
  if (d.aiLabelId !== undefined && d.aiLabelId !== d.labelId) return 'Corregida';
  if (d.confidence === undefined) return 'IA';
  return `${Math.round(d.confidence * 100)} %`;
}

export function labelName(labels: readonly Pick<Label, 'id' | 'name'>[], id: string): string {
  return labels.find((l) => l.id === id)?.name ?? MISSING_LABEL_NAME;
}

export function keyHelp(locked: boolean): string {
  if (locked) return `← → imagen · F pantalla completa · ${MOD_KEY_LABEL} C copia · análisis bloqueado (solo lectura)`;
  return (
    `1–9 cambia la etiqueta · ${DELETE_KEY_LABEL} borra · R / C agrega · P contador rápido · F pantalla completa · ` +
    `${MOD_KEY_LABEL} Z deshace · ${MOD_KEY_LABEL} C / ${MOD_KEY_LABEL} V copia y pega · ← → imagen`
  );
}

/** Sides of the equal-area squares of known cells in picture pixels: the quick counter's first mark size. */
export function knownCellSides(image: Pick<AnalysisImage, 'width' | 'height' | 'detections'>, trainingMarks: () => number[]): number[] {
  const live = liveDetections(image);
  if (live.length === 0) return trainingMarks();
  return live.map((d) => Math.sqrt(d.w * image.width * d.h * image.height));
}
