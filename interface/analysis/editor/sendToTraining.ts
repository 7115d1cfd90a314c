// A corrected photo of an analysis copied to the training set as an example image. The
// file copy can take a moment and the user may open another project meanwhile: the record
// goes to the project the photo came from, whichever is open when the copy ends.

import { canWriteProject, GONE_TEXT, isGoneAnswer } from '../../projects/openState';
import { storageApi } from '../../projects/storageApi';
import type { AnalysisImage, ExampleMark, Project, TrainingImage } from '../../projects/types';
import { errorText } from '../../ground/errors';
import { pluralize } from '../../ground/format';
import { makeId } from '../../ground/ids';
import type { AppState } from '../../ground/store/types';
import { updateProjectById } from '../projectById';
import { liveDetections, withAnalysis, withImage } from '../records';

type Get = () => AppState;

/**
 * The training image for a photo: its own calibration and channel names travel with it,
 * so sizes and the quick counter's mark size stay what they were. Detections of labels the
 * project no longer has (kept only in the analysis's snapshot) are left out.
 */
export function trainingImageFrom(
  image: AnalysisImage,
  project: Pick<Project, 'labels'>,
  analysisId: string,
  id: string,
  now: number,
): TrainingImage {
  const known = new Set(project.labels.map((l) => l.id));
  const marks: ExampleMark[] = liveDetections(image)
    .filter((d) => known.has(d.labelId))
    .map((d) => ({ id: makeId('m_'), shape: d.shape, x: d.x, y: d.y, w: d.w, h: d.h, labelId: d.labelId }));
  return {
    id,
    name: image.name,
    width: image.width,
    height: image.height,
    ...(image.pixelSizeUm !== undefined ? { pixelSizeUm: image.pixelSizeUm } : {}),
    ...(image.channelNames ? { channelNames: [...image.channelNames] } : {}),
    addedAt: now,
    fromAnalysisId: analysisId,
    marks,
  };
}

/** The project with the training image appended and the photo marked as sent, in one change. */
export function withSentImage(project: Project, analysisId: string, imageId: string, training: TrainingImage): Project {
  if (project.trainingImages.some((t) => t.id === training.id)) return project;
  const marked = withAnalysis(project, analysisId, (a) => withImage(a, imageId, (i) => (i.sentToTraining ? i : { ...i, sentToTraining: true })));
  return { ...marked, trainingImages: [...marked.trainingImages, training] };
}

export const sentToast = (name: string, marks: number) => `«${name}» se agregó a entrenamiento con ${pluralize(marks, 'marca', 'marcas')}`;
export const SEND_FAILED = 'No se pudo enviar a entrenamiento: ';

/** Copies the photo and records it; answers the new training image, or null after a failure toast. */
export async function sendToTraining(get: Get, analysisId: string, imageId: string): Promise<TrainingImage | null> {
  const start = get();
  const project = start.project;
  const image = project?.analyses.find((a) => a.id === analysisId)?.images.find((i) => i.id === imageId);
  if (!project || !image) return null;
  // Nothing is copied at a gone project's place.
  if (!canWriteProject(start)) {
    start.toast(SEND_FAILED + GONE_TEXT, 'error');
    return null;
  }
  const root = start.settings.projectsDir;
  const id = makeId('img_');
  const training = trainingImageFrom(image, project, analysisId, id, Date.now());
  try {
    await storageApi.copyImage(root, project.id, imageId, project.id, id);
    await updateProjectById(get, project.id, (p) => withSentImage(p, analysisId, imageId, training));
  } catch (err) {
    if (isGoneAnswer(err)) {
      // The tab holds it as the save's refusal would; there is no place left to clean up.
      get().markProjectGone(project.id);
      get().toast(SEND_FAILED + GONE_TEXT, 'error');
      return null;
    }
    await storageApi.deleteImage(root, project.id, id).catch(() => undefined);
    get().toast(SEND_FAILED + errorText(err), 'error');
    return null;
  }
  const text = sentToast(image.name, training.marks.length);
  if (get().project?.id !== project.id) get().toast(`${text} (en «${project.name}»)`, 'ok');
  else {
    get().toast(text, 'ok', {
      label: 'Ver en Entrenamiento',
      run: () => get().go({ kind: 'project', tab: 'training' }, { trainingImageId: id, trainingView: 'anotar' }),
    });
  }
  return training;
}
