// Images of a batch: adding them through the image import and taking them out again.
// Both re-check the analysis when they write, since a run may have started meanwhile.

import { importImages } from '../images/importImages';
import type { ImageSource } from '../images/sources';
import type { Analysis, AnalysisImage, ImageStatus } from '../projects/types';
import { assignWellsFromNames } from '../results/plates/wells';
import { pluralize } from '../ground/format';
import { deleteImageFiles } from '../projects/deleteImageFiles';
import { canWriteProject, GONE_TEXT } from '../projects/openState';
import type { AppState, RunnerState } from '../ground/store/types';
import { findAnalysis, withAnalysis } from './records';
import { deleteOnceSaved, type StoreAccess } from '../projects/saveSettled';

type Get = () => AppState;

export interface BatchActions {
  /** Imports the sources into the batch; resolves with how many images were added. */
  addBatchImages: (analysisId: string, sources: ImageSource[], onProgress?: (done: number, total: number) => void) => Promise<number>;
  /** Takes one not-yet-analysed image out of the batch; the record is saved before its file goes. */
  removeBatchImage: (analysisId: string, imageId: string) => Promise<void>;
}

export const LOCKED_NO_IMAGES = 'El análisis está bloqueado: no se pueden agregar imágenes';
export const DONE_NO_IMAGES = 'Este análisis ya terminó: creá uno nuevo para analizar más fotos';
export const RUNNING_NO_IMAGES = 'Esperá a que termine o pausá el análisis';

/** Why images cannot be added now, or nothing when they can. */
export function addRefusal(
  analysis: Pick<Analysis, 'id' | 'status' | 'locked'>,
  runner: Pick<RunnerState, 'active' | 'analysisId'>,
): string | undefined {
  if (analysis.locked) return LOCKED_NO_IMAGES;
  if (analysis.status === 'done') return DONE_NO_IMAGES;
  if (runner.active && runner.analysisId === analysis.id) return RUNNING_NO_IMAGES;
  return undefined;
}

export function isRemovable(
  analysis: Pick<Analysis, 'id' | 'status' | 'locked'>,
  runner: Pick<RunnerState, 'active' | 'analysisId'>,
  status: ImageStatus,
): boolean {
  return addRefusal(analysis, runner) === undefined && (status === 'pending' || status === 'error');
}

export function createBatchActions(get: Get, store: StoreAccess): BatchActions {
  return {
    addBatchImages: async (analysisId, sources, onProgress) => {
      const { project, runner } = get();
      const analysis = findAnalysis(project, analysisId);
      if (!project || !analysis) return 0;
      const refusal = addRefusal(analysis, runner);
      if (refusal) {
        get().toast(refusal, 'error');
        return 0;
      }
      if (sources.length === 0) return 0;
      // Nothing is written at a gone project's place, and nothing is said to be added.
      if (!canWriteProject(get())) {
        get().toast(GONE_TEXT, 'error');
        return 0;
      }
      const root = get().settings.projectsDir;
      const result = await importImages(root, project.id, sources, onProgress);
      if (result.gone) {
        get().markProjectGone(project.id);
        await deleteImageFiles(
          project.id,
          result.images.map((i) => i.id),
        );
        get().toast(GONE_TEXT, 'error');
        return 0;
      }
      const images: AnalysisImage[] = result.images.map((i) => ({ ...i, status: 'pending', detections: [] }));

      // A run may have started, or the project closed, while the files were read: pending
      // images must never join a batch that is running.
      const now = findAnalysis(get().project, analysisId);
      const lateRefusal = get().project?.id !== project.id || !now ? RUNNING_NO_IMAGES : addRefusal(now, get().runner);
      if (lateRefusal && images.length > 0) {
        await deleteImageFiles(
          project.id,
          images.map((i) => i.id),
        );
        get().toast(lateRefusal, 'error');
        return 0;
      }
      if (images.length > 0) {
        // Wells come from the names of the new images only: a well taken away by hand stays away.
        const added = new Set(images.map((i) => i.id));
        get().updateProject((p) =>
          withAnalysis(p, analysisId, (a) => {
            const read = assignWellsFromNames([...a.images, ...images], added);
            return { ...a, images: read.images, ...(!a.plate && read.format ? { plate: { format: read.format } } : {}) };
          }),
        );
      }
      if (result.errors.length > 0) {
        const more = result.errors.length > 1 ? '…' : '';
        get().toast(`No se pudieron importar ${pluralize(result.errors.length, 'imagen', 'imágenes')}: ${result.errors[0]}${more}`, 'error');
      }
      return images.length;
    },

    removeBatchImage: async (analysisId, imageId) => {
      const { project, runner } = get();
      const analysis = findAnalysis(project, analysisId);
      const image = analysis?.images.find((i) => i.id === imageId);
      if (!project || !analysis || !image || !isRemovable(analysis, runner, image.status)) return;
      get().updateProject((p) => withAnalysis(p, analysisId, (a) => ({ ...a, images: a.images.filter((i) => i.id !== imageId) })));
      get().clearDetectionHistory(analysisId, imageId);
      await deleteOnceSaved(
        store,
        project.id,
        (p) => findAnalysis(p, analysisId)?.images.some((i) => i.id === imageId) ?? false,
        () => deleteImageFiles(project.id, [imageId]),
      );
    },
  };
}
