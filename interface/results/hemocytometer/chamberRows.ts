// The counting-chamber summary of an analysis: one row per done image with a grid.

import type { Analysis, AnalysisImage } from '../../projects/types';
import { mean, sampleSd } from '../../ground/format';
import { countHemocytometer, readGrid, type HemocytometerResult } from './grid';
import type { HemocytometerGrid } from '../../projects/types';

export interface ChamberRow {
  image: AnalysisImage;
  grid: HemocytometerGrid;
  result: HemocytometerResult;
}

export interface ChamberStats {
  concentration: number;
  liveConcentration: number;
  viability: number;
}

export function chamberRows(analysis: Pick<Analysis, 'images'>): ChamberRow[] {
  const rows: ChamberRow[] = [];
  for (const image of analysis.images) {
    if (image.status !== 'done') continue;
    const grid = readGrid(image.hemocytometer);
    if (grid) rows.push({ image, grid, result: countHemocytometer(grid, image.detections) });
  }
  return rows;
}

const finiteOnly = (values: number[]) => values.filter((v) => Number.isFinite(v));

/** Mean and sample SD of each figure, each over its finite values only. */
export function chamberFooter(rows: readonly ChamberRow[]): { mean: ChamberStats; sd: ChamberStats } {
  const pick = (f: (r: HemocytometerResult) => number) => finiteOnly(rows.map((r) => f(r.result)));
  const c = pick((r) => r.concentration);
  const l = pick((r) => r.liveConcentration);
  const v = pick((r) => r.viability);
  return {
    mean: { concentration: mean(c), liveConcentration: mean(l), viability: mean(v) },
    sd: { concentration: sampleSd(c), liveConcentration: sampleSd(l), viability: sampleSd(v) },
  };
}
