// Changing the plate of an analysis and the wells of its images. A well change is audited;
// the plate format is a view choice and is not.

import { findAnalysis, withImage } from '../../analysis/records';
import type { AppState } from '../../ground/store/types';
import { NO_WELL, type PlateFormat } from './wells';

type Get = () => Pick<AppState, 'project' | 'updateAnalysis' | 'appendAudit'>;

/** Gives the image a well, or takes it away with null. False when refused or unchanged. */
export function assignWell(get: Get, analysisId: string, imageId: string, well: string | null): boolean {
  const analysis = findAnalysis(get().project, analysisId);
  const image = analysis?.images.find((i) => i.id === imageId);
  if (!analysis || !image || analysis.locked) return false;
  const from = image.well || null;
  if (from === well) return false;
  get().updateAnalysis(analysisId, (a) =>
    withImage(a, imageId, (i) => {
      if (well) return { ...i, well };
      const { well: _removed, ...rest } = i;
      return rest;
    }),
  );
  get().appendAudit(analysisId, [{ action: 'well', imageId, from: from ?? NO_WELL, to: well ?? NO_WELL }]);
  return true;
}

export function setPlateFormat(get: Get, analysisId: string, format: PlateFormat): void {
  const analysis = findAnalysis(get().project, analysisId);
  if (!analysis || analysis.locked || analysis.plate?.format === format) return;
  get().updateAnalysis(analysisId, (a) => ({ ...a, plate: { ...a.plate, format } }));
}
