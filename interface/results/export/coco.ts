// All images and their cells as one COCO dataset, the form most detection trainers read.

import type { Label } from '../../projects/types';
import { NO_LABEL_ID } from '../summary/labels';
import { round2 } from './cells';
import { shapePolygon } from './geometry';
import type { AnnotationImage } from './sources';

export function cocoText(images: readonly AnnotationImage[], labels: readonly Label[], description: string, now = new Date()): string {
  const category = new Map(labels.map((l, i) => [l.id, i + 1]));
  // Cells whose label is not listed are counted under "Sin etiqueta" by the results;
  // where that category exists they belong to it rather than vanishing from the dataset.
  const fallback = category.get(NO_LABEL_ID);
  const annotations: unknown[] = [];
  images.forEach((image, index) => {
    for (const shape of image.shapes) {
      const categoryId = category.get(shape.labelId) ?? fallback;
      if (categoryId === undefined) continue;
      const bbox = [shape.x * image.width, shape.y * image.height, shape.w * image.width, shape.h * image.height].map((v) => round2(v) ?? 0);
      const [, , w, h] = bbox;
      const ring = shapePolygon(shape, image).slice(0, -1);
      annotations.push({
        id: annotations.length + 1,
        image_id: index + 1,
        category_id: categoryId,
        bbox,
        area: round2(shape.shape === 'ellipse' ? (Math.PI * w * h) / 4 : w * h) ?? 0,
        iscrowd: 0,
        segmentation: [ring.flat()],
        attributes: {
          shape: shape.shape,
          source: shape.source ?? 'ai',
          ...(shape.confidence !== undefined ? { confidence: shape.confidence } : {}),
        },
      });
    }
  });
  return JSON.stringify(
    {
      info: { description, version: '1.0', year: now.getFullYear(), contributor: 'Vireta', date_created: now.toISOString() },
      licenses: [],
      categories: labels.map((l, i) => ({ id: i + 1, name: l.name, supercategory: 'celula' })),
      images: images.map((image, i) => ({ id: i + 1, file_name: image.name, width: image.width, height: image.height })),
      annotations,
    },
    null,
    1,
  );
}
