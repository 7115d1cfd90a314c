// Images of a batch: adding them through the image import and taking them out again.
// Both re-check the analysis when they write, since a run may have started meanwhile. An
// import can take minutes and the user may open another project meanwhile: its files are
// written into the project that was open when it began, so the records go to that same
// project, whichever is open at the end.

import { importImages, notAddedText } from '../images/importImages';
import type { ImageSource } from '../images/sources';
import type { Analysis, AnalysisImage, ImageStatus, Project } from '../projects/types';
import { assignWellsFromNames } from '../results/plates/wells';
import { pluralize } from '../ground/format';
import { errorText } from '../ground/errors';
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
export const ANALYSIS_MISSING = 'El análisis ya no está en el proyecto';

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

/** The images appended to the batch with their wells, or why they cannot be; images it already holds are not added twice. */
export function withBatchImages(
  project: Project,
  analysisId: string,
  images: readonly AnalysisImage[],
  runner: Pick<RunnerState, 'active' | 'analysisId'>,
): { project: Project; refusal?: string } {
  const analysis = findAnalysis(project, analysisId);
  if (!analysis) return { project, refusal: ANALYSIS_MISSING };
  const refusal = addRefusal(analysis, runner);
  if (refusal) return { project, refusal };
  const held = new Set(analysis.images.map((i) => i.id));
  const fresh = images.filter((i) => !held.has(i.id));
  if (fresh.length === 0) return { project };
  // Wells come from the names of the new images only: a well taken away by hand stays away.
  const added = new Set(fresh.map((i) => i.id));
  return {
    project: withAnalysis(project, analysisId, (a) => {
      const read = assignWellsFromNames([...a.images, ...fresh], added);
      return { ...a, images: read.images, ...(!a.plate && read.format ? { plate: { format: read.format } } : {}) };
    }),
  };
}

const NO_RUN = { active: false, analysisId: null };

export function createBatchActions(get: Get, store: StoreAccess): BatchActions {
  /**
   * Pictures whose files were written and that no record took: their files go, and the
   * toast names each one and why, until closed, since they must be added again.
   */
  const notAdded = async (root: string, projectId: string, where: string, reason: string, images: readonly AnalysisImage[]) => {
    await deleteImageFiles(
      projectId,
      images.map((i) => i.id),
      root,
    );
    get().toast(
      notAddedText(
        where,
        reason,
        images.map((i) => i.name),
      ),
      'error',
      undefined,
      { untilClosed: true },
    );
  };

  /**
   * The import ended after the tab left the project: the images go to the batch they were
   * added to, in the record on disk, as any change of a project that is not open.
   */
  const addToLeftProject = async (root: string, project: Project, analysisId: string, images: AnalysisImage[]): Promise<number> => {
    const analysisName = findAnalysis(project, analysisId)?.name ?? '';
    const where = `«${analysisName}» de «${project.name}»`;
    let refusal: string | undefined;
    try {
      await get().changeSavedProject(project.id, (p) => {
        const next = withBatchImages(p, analysisId, images, NO_RUN);
        refusal = next.refusal;
        return next.project;
      });
    } catch (err) {
      await notAdded(root, project.id, where, errorText(err), images);
      return 0;
    }
    if (refusal) {
      await notAdded(root, project.id, where, refusal, images);
      return 0;
    }
    // Opened again while the record was written: the open copy gets them too.
    if (get().project?.id === project.id) get().updateProject((p) => withBatchImages(p, analysisId, images, NO_RUN).project);
    const count = images.length === 1 ? 'Se agregó 1 imagen' : `Se agregaron ${images.length} imágenes`;
    get().toast(`${count} a ${where}`, 'ok');
    return images.length;
  };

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
          root,
        );
        get().toast(GONE_TEXT, 'error');
        return 0;
      }
      const images: AnalysisImage[] = result.images.map((i) => ({ ...i, status: 'pending', detections: [] }));
      let added = 0;
      if (images.length > 0 && get().project?.id !== project.id) {
        added = await addToLeftProject(root, project, analysisId, images);
      } else if (images.length > 0) {
        // A run may have started, or the batch been closed or removed, while the files were
        // read: pending images never join a batch that is running.
        const next = withBatchImages(get().project!, analysisId, images, get().runner);
        if (next.refusal) {
          const name = findAnalysis(get().project, analysisId)?.name ?? analysis.name;
          await notAdded(root, project.id, `«${name}»`, next.refusal, images);
        } else {
          get().updateProject((p) => withBatchImages(p, analysisId, images, get().runner).project);
          added = images.length;
        }
      }
      if (result.errors.length > 0) {
        const more = result.errors.length > 1 ? '…' : '';
        get().toast(`No se pudieron importar ${pluralize(result.errors.length, 'imagen', 'imágenes')}: ${result.errors[0]}${more}`, 'error');
      }
      return added;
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
