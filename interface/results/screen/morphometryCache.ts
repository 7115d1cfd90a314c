// The size and density section's morphometry, built image by image and kept per image
// record: after an edit only the edited image is measured again. The parts are put
// together to the figures `computeMorphometry` gives over all images at once, with the
// diameters left in one chunk per image, so 600 000 of them are never copied.

import {
  computeMorphometry,
  describeValues,
  effectivePixelSizeUm,
  type Calibration,
  type Morphometry,
  type MorphometryImageRow,
  type ValueSummary,
} from '../../images/measure';
import type { AnalysisImage, Label } from '../../projects/types';
import type { DiameterChunks } from '../charts/geometry';

interface Entry {
  labels: readonly Label[];
  um: number | null;
  value: Morphometry;
}

const byImage = new WeakMap<AnalysisImage, Entry>();

// Every summary makes a new label list, but of the same label records while nothing changed.
function sameLabels(a: readonly Label[], b: readonly Label[]): boolean {
  return a === b || (a.length === b.length && a.every((l, i) => l === b[i]));
}

function imageMorphometry(image: AnalysisImage, labels: readonly Label[], project: Calibration): Morphometry {
  const um = effectivePixelSizeUm(image, project);
  const hit = byImage.get(image);
  if (hit && hit.um === um && sameLabels(hit.labels, labels)) return hit.value;
  const value = computeMorphometry([image], labels, project);
  byImage.set(image, { labels, um, value });
  return value;
}

/** Mean and sample SD of parts put together (Chan's pairwise update), as if computed at once. */
export function combineSummaries(parts: readonly ValueSummary[]): ValueSummary {
  let n = 0;
  let mean = 0;
  let m2 = 0;
  for (const p of parts) {
    if (p.n === 0) continue;
    const pm2 = p.n > 1 ? p.sd * p.sd * (p.n - 1) : 0;
    const total = n + p.n;
    const delta = p.mean - mean;
    mean += (delta * p.n) / total;
    m2 += pm2 + (delta * delta * n * p.n) / total;
    n = total;
  }
  return { n, mean: n > 0 ? mean : NaN, sd: n > 1 ? Math.sqrt(m2 / (n - 1)) : NaN };
}

export interface LabelSizes {
  label: Label;
  /** Equivalent diameters in µm, one chunk per calibrated image. */
  diameters: DiameterChunks;
  diameter: ValueSummary;
  area: ValueSummary;
  /** One density per calibrated image. */
  density: ValueSummary;
}

export interface AnalysisSizes {
  calibrated: number;
  uncalibrated: number;
  images: MorphometryImageRow[];
  byLabel: LabelSizes[];
  density: ValueSummary;
  diameter: ValueSummary;
}

export function analysisMorphometry(images: readonly AnalysisImage[], labels: readonly Label[], project: Calibration): AnalysisSizes {
  const parts = images.filter((i) => i.status === 'done').map((i) => imageMorphometry(i, labels, project));
  const rows = parts.flatMap((p) => p.images);
  const byLabel: LabelSizes[] = labels.map((label, k) => {
    const own = parts.map((p) => p.byLabel[k]);
    return {
      label,
      diameters: own.map((l) => l.diameters),
      diameter: combineSummaries(own.map((l) => l.diameter)),
      area: combineSummaries(own.map((l) => l.area)),
      density: describeValues(rows.map((r) => r.densityByLabel[label.id])),
    };
  });
  return {
    calibrated: rows.length,
    uncalibrated: parts.reduce((s, p) => s + p.uncalibrated, 0),
    images: rows,
    byLabel,
    density: describeValues(rows.map((r) => r.densityTotal)),
    diameter: combineSummaries(byLabel.map((l) => l.diameter)),
  };
}
