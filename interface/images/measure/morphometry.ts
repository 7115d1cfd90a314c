// Sizes and densities of the detections of analysed images, per label and in total.
// Recomputed from the record whenever shown; nothing here is stored.

import { mean, sampleSd } from '../../ground/format';
import type { AnalysisImage, Label } from '../../projects/types';
import { type Calibration, densityPerMm2, detectionSizeUm, effectivePixelSizeUm, imageAreaMm2 } from './calibration';

export interface ValueSummary {
  n: number;
  mean: number;
  sd: number;
}

export function describeValues(values: readonly number[]): ValueSummary {
  return { n: values.length, mean: mean(values), sd: sampleSd(values) };
}

export interface MorphometryImageRow {
  image: AnalysisImage;
  um: number;
  areaMm2: number;
  densityTotal: number;
  /** Cells per mm² by label id, 0 for labels without cells. */
  densityByLabel: Record<string, number>;
  meanDiameterUm: number;
}

export interface MorphometryLabel {
  label: Label;
  diameters: number[];
  diameter: ValueSummary;
  area: ValueSummary;
  /** One density per calibrated image. */
  density: ValueSummary;
}

export interface Morphometry {
  calibrated: number;
  uncalibrated: number;
  images: MorphometryImageRow[];
  byLabel: MorphometryLabel[];
  density: ValueSummary;
  diameter: ValueSummary;
}

export function computeMorphometry(images: readonly AnalysisImage[], labels: readonly Label[], project: Calibration): Morphometry {
  const lists = new Map(labels.map((l) => [l.id, { diameters: [] as number[], areas: [] as number[], densities: [] as number[] }]));
  const rows: MorphometryImageRow[] = [];
  let uncalibrated = 0;
  for (const image of images) {
    if (image.status !== 'done') continue;
    const um = effectivePixelSizeUm(image, project);
    if (um === null) {
      uncalibrated++;
      continue;
    }
    const counts = new Map<string, number>();
    const diameters: number[] = [];
    for (const d of image.detections) {
      if (d.deleted) continue;
      const size = detectionSizeUm(d, image, um);
      diameters.push(size.diameter);
      counts.set(d.labelId, (counts.get(d.labelId) ?? 0) + 1);
      const list = lists.get(d.labelId);
      if (list) {
        list.diameters.push(size.diameter);
        list.areas.push(size.area);
      }
    }
    const areaMm2 = imageAreaMm2(image, um);
    const densityByLabel: Record<string, number> = {};
    for (const label of labels) {
      const density = densityPerMm2(counts.get(label.id) ?? 0, image, um);
      densityByLabel[label.id] = density;
      lists.get(label.id)!.densities.push(density);
    }
    rows.push({ image, um, areaMm2, densityTotal: densityPerMm2(diameters.length, image, um), densityByLabel, meanDiameterUm: mean(diameters) });
  }
  const byLabel = labels.map((label) => {
    const list = lists.get(label.id)!;
    return {
      label,
      diameters: list.diameters,
      diameter: describeValues(list.diameters),
      area: describeValues(list.areas),
      density: describeValues(list.densities),
    };
  });
  return {
    calibrated: rows.length,
    uncalibrated,
    images: rows,
    byLabel,
    density: describeValues(rows.map((r) => r.densityTotal)),
    diameter: describeValues(byLabel.flatMap((l) => l.diameters)),
  };
}
