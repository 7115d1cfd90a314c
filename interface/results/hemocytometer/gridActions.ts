// Writing a counting-chamber grid into an analysis image: one audited change each.

import { findAnalysis, withImage } from '../../analysis/records';
import type { HemocytometerGrid } from '../../projects/types';
import type { AppState } from '../../ground/store/types';
import { gridAuditText, readGrid, sameGrid } from './grid';

type Get = () => Pick<AppState, 'project' | 'updateAnalysis' | 'appendAudit' | 'toast'>;

export type SetGridAnswer = { ok: false } | { ok: true; prev: HemocytometerGrid | null };

/**
 * Puts `grid` on the image, or takes it off for null. Refused for a missing analysis or
 * image, a locked analysis, a grid that is no grid, and removing a grid that is not there.
 * A grid equal to the stored one changes nothing and writes no audit entry.
 */
export function setGrid(get: Get, analysisId: string, imageId: string, grid: HemocytometerGrid | null): SetGridAnswer {
  const analysis = findAnalysis(get().project, analysisId);
  const image = analysis?.images.find((i) => i.id === imageId);
  if (!analysis || !image || analysis.locked) return { ok: false };
  const had = image.hemocytometer !== undefined;
  if (grid === null && !had) return { ok: false };
  const next = grid === null ? null : readGrid(grid);
  if (grid !== null && !next) return { ok: false };
  const prev = readGrid(image.hemocytometer);
  if (had && next && sameGrid(prev, next)) return { ok: true, prev };

  get().updateAnalysis(analysisId, (a) =>
    withImage(a, imageId, (i) => {
      if (next) return { ...i, hemocytometer: next };
      const { hemocytometer: _removed, ...rest } = i;
      return rest;
    }),
  );
  get().appendAudit(analysisId, [{ action: 'hemocytometer', imageId, from: gridAuditText(prev), to: gridAuditText(next) }]);
  return { ok: true, prev };
}

/** Removes the grid and offers to put it back. `text` is the toast's text. */
export function removeGridWithUndo(get: Get, analysisId: string, imageId: string, text: string): boolean {
  const answer = setGrid(get, analysisId, imageId, null);
  if (!answer.ok) return false;
  const prev = answer.prev;
  get().toast(text, 'ok', prev ? { label: 'Deshacer', run: () => void setGrid(get, analysisId, imageId, prev) } : undefined);
  return true;
}

export const removedGridText = (imageName: string) => `Se quitó la cuadrícula de «${imageName}»`;
export const removedGridEditorText = (imageName: string) => `${removedGridText(imageName)}: ya no cuenta en Resultados`;
