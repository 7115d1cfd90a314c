// Adding training photos. The import can take minutes, and the user may open another
// project meanwhile: the photos' files are written into the project that was open when
// it began, so the records go to that same project, whichever is open at the end.

import { importImages, notAddedText } from '../images/importImages';
import type { ImageSource } from '../images/sources';
import { canWriteProject, GONE_TEXT } from '../projects/openState';
import { storageApi } from '../projects/storageApi';
import type { Project, TrainingImage } from '../projects/types';
import { errorText } from '../ground/errors';
import type { AppState } from '../ground/store/types';
import { importToast } from './labels';

type Get = () => AppState;

function appendNew(project: Project, records: readonly TrainingImage[]): Project {
  const known = new Set(project.trainingImages.map((i) => i.id));
  const fresh = records.filter((r) => !known.has(r.id));
  return fresh.length === 0 ? project : { ...project, trainingImages: [...project.trainingImages, ...fresh] };
}

export async function addTrainingImages(
  get: Get,
  sources: readonly ImageSource[],
  onProgress?: (done: number, total: number) => void,
): Promise<TrainingImage[]> {
  const start = get();
  if (!start.project || sources.length === 0) return [];
  const { id: projectId, name: projectName } = start.project;
  const root = start.settings.projectsDir;
  // Nothing is written at a gone project's place, and nothing is said to be added.
  if (!canWriteProject(start)) {
    start.toast(GONE_TEXT, 'error');
    return [];
  }
  const { images, errors, gone } = await importImages(root, projectId, [...sources], onProgress);
  if (gone) {
    get().markProjectGone(projectId);
    for (const img of images) await storageApi.deleteImage(root, projectId, img.id).catch(() => undefined);
    get().toast(GONE_TEXT, 'error');
    return [];
  }
  const now = Date.now();
  const records: TrainingImage[] = images.map((img) => ({ ...img, marks: [], addedAt: now }));
  let elsewhere: string | null = null;
  if (records.length > 0) {
    if (get().project?.id === projectId) {
      get().updateProject((p) => appendNew(p, records));
    } else {
      try {
        elsewhere = (await get().changeSavedProject(projectId, (p) => appendNew(p, records))).name;
      } catch (err) {
        for (const r of records) await storageApi.deleteImage(root, projectId, r.id).catch(() => undefined);
        // The one place that says which pictures must be added again: it stays until closed.
        get().toast(
          notAddedText(
            `«${projectName}»`,
            errorText(err),
            records.map((r) => r.name),
          ),
          'error',
          undefined,
          { untilClosed: true },
        );
        return [];
      }
      // Opened again while the record was written: the open copy gets them too.
      if (get().project?.id === projectId) get().updateProject((p) => appendNew(p, records));
    }
  }
  const toast = importToast(records.length, errors);
  if (toast) get().toast(elsewhere !== null && toast.kind === 'ok' ? `${toast.text} a «${elsewhere}»` : toast.text, toast.kind);
  return records;
}
