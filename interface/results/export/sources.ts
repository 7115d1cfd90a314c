// The images and shapes the annotation formats and figures are made from: the cells of an
// analysis or the example marks of the training screen, in one form.

import type { Analysis, Box, Project } from '../../projects/types';

export interface AnnotationShape extends Box {
  labelId: string;
  source: 'ai' | 'manual' | 'training';
  confidence?: number;
}

export interface AnnotationImage {
  id: string;
  /** The image's file name. */
  name: string;
  width: number;
  height: number;
  shapes: AnnotationShape[];
}

/** "detection" for an analysis, "annotation" for training examples. */
export type ObjectType = 'detection' | 'annotation';

const box = (b: Box): Box => ({ shape: b.shape, x: b.x, y: b.y, w: b.w, h: b.h });

/** Every done image in order, with its live detections; an image without any is kept. */
export function annotationSourcesFromAnalysis(analysis: Pick<Analysis, 'images'>): AnnotationImage[] {
  return analysis.images
    .filter((image) => image.status === 'done')
    .map((image) => ({
      id: image.id,
      name: image.name,
      width: image.width,
      height: image.height,
      shapes: image.detections
        .filter((d) => !d.deleted)
        .map((d) => ({ ...box(d), labelId: d.labelId, source: d.source, ...(d.confidence !== undefined ? { confidence: d.confidence } : {}) })),
    }));
}

/** Every training image that has at least one example mark. */
export function annotationSourcesFromTraining(project: Pick<Project, 'trainingImages'>): AnnotationImage[] {
  return project.trainingImages
    .filter((image) => image.marks.length > 0)
    .map((image) => ({
      id: image.id,
      name: image.name,
      width: image.width,
      height: image.height,
      shapes: image.marks.map((m) => ({ ...box(m), labelId: m.labelId, source: 'training' as const })),
    }));
}
