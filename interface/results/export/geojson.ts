// One image's shapes as a GeoJSON feature collection in the form QuPath imports:
// polygons in image pixels, each with its classification name and colour.

import type { Label } from '../../projects/types';
import { NO_LABEL_NAME } from '../summary/labels';
import { hexToRgb, shapePolygon } from './geometry';
import type { AnnotationImage, ObjectType } from './sources';

const MISSING_COLOR = '#999999';

export function geoJsonText(image: AnnotationImage, labels: readonly Label[], objectType: ObjectType): string {
  const byId = new Map(labels.map((l) => [l.id, l]));
  const features = image.shapes.map((shape, k) => {
    const i = k + 1;
    const label = byId.get(shape.labelId);
    const name = label?.name ?? NO_LABEL_NAME;
    return {
      type: 'Feature',
      id: `${image.id}-${i}`,
      geometry: { type: 'Polygon', coordinates: [shapePolygon(shape, image)] },
      properties: {
        objectType,
        isLocked: false,
        name: `${name} ${i}`,
        classification: { name, color: hexToRgb(label?.color ?? MISSING_COLOR) },
        ...(shape.confidence !== undefined ? { measurements: { confidence: shape.confidence } } : {}),
      },
    };
  });
  return JSON.stringify({ type: 'FeatureCollection', features }, null, 1);
}
