// Record builders for the tests of this folder.

import type { Analysis, AnalysisImage, Detection, Label, ReferenceMark } from '../../projects/types';

export function label(id: string, name = id): Label {
  return { id, name, color: '#123456', description: '' };
}

let next = 0;

export function det(labelId: string, extra: Partial<Detection> = {}): Detection {
  next += 1;
  return { id: `d${next}`, shape: 'rect', x: 0, y: 0, w: 0.04, h: 0.04, labelId, source: 'ai', ...extra };
}

export function mark(labelId: string, box: Partial<ReferenceMark> = {}): ReferenceMark {
  next += 1;
  return { id: `m${next}`, shape: 'ellipse', x: 0, y: 0, w: 0.04, h: 0.04, labelId, ...box };
}

export function img(id: string, extra: Partial<AnalysisImage> = {}): AnalysisImage {
  return { id, name: `${id}.png`, width: 1000, height: 800, status: 'done', detections: [], ...extra };
}

export function analysis(images: AnalysisImage[], extra: Partial<Analysis> = {}): Analysis {
  return { id: 'a', name: 'Análisis', createdAt: 0, status: 'done', images, ...extra };
}

/**
 * An image with a complete hand count in which `tp` cells are found by the AI, `fn` are missed
 * and `fp` are invented; every cell sits in its own place, so the counts are exact.
 */
export function scoredImage(id: string, tp: number, fn: number, fp: number, labelId = 'l1'): AnalysisImage {
  const at = (row: number, i: number) => ({ x: i * 0.05, y: row * 0.1 });
  const marks: ReferenceMark[] = [];
  const detections: Detection[] = [];
  for (let i = 0; i < tp; i += 1) {
    marks.push(mark(labelId, at(0, i)));
    detections.push(det(labelId, at(0, i)));
  }
  for (let i = 0; i < fn; i += 1) marks.push(mark(labelId, at(1, i)));
  for (let i = 0; i < fp; i += 1) detections.push(det(labelId, at(2, i)));
  return img(id, { detections, reference: { marks, complete: true } });
}
