// The training part of the store: example marks with their per-image undo history,
// labels, and the training photos.

import { deleteOnceSaved } from '../projects/saveSettled';
import { deleteImageFiles } from '../projects/deleteImageFiles';
import type { SliceCreator } from '../ground/store/types';
import { syntheticSample } from '../detection/synthetic';
import type { ImageSource } from '../images/sources';
import type { ExampleMark, Label, TrainingImage } from '../projects/types';
import { findLabelByName, withLabelNamed, withoutLabel } from './labels';
import { EMPTY_HISTORY, recordEdit, stepBack, stepForward, type MarkHistory } from './markHistory';
import { addTrainingImages } from './trainingImport';

export type MarksTransform = (marks: ExampleMark[]) => ExampleMark[];
type Progress = (done: number, total: number) => void;

export interface TrainingSlice {
  /** Undo histories by training image id. */
  markHistory: Record<string, MarkHistory>;
  editMarks: (imageId: string, transform: MarksTransform) => void;
  undoMarks: (imageId: string) => boolean;
  redoMarks: (imageId: string) => boolean;
  canUndoMarks: (imageId: string) => boolean;
  canRedoMarks: (imageId: string) => boolean;
  /** The id of the label with that name (ignoring case), created when missing; "" without an open project. */
  findOrCreateLabel: (name: string, description?: string) => string;
  updateLabel: (id: string, fields: Partial<Omit<Label, 'id'>>) => void;
  deleteLabel: (id: string) => void;
  addTrainingImages: (sources: readonly ImageSource[], onProgress?: Progress) => Promise<TrainingImage[]>;
  importSampleImages: (onProgress?: Progress) => Promise<TrainingImage[]>;
  removeTrainingImage: (id: string) => Promise<void>;
}

export const SAMPLE_COUNT = 3;

export const createTrainingSlice: SliceCreator<TrainingSlice> = (set, get, store) => {
  const marksOf = (imageId: string) => get().project?.trainingImages.find((i) => i.id === imageId)?.marks;
  const writeMarks = (imageId: string, marks: ExampleMark[]) =>
    get().updateProject((p) => ({
      ...p,
      trainingImages: p.trainingImages.map((i) => (i.id === imageId ? { ...i, marks } : i)),
    }));
  const setHistory = (imageId: string, h: MarkHistory) => set({ markHistory: { ...get().markHistory, [imageId]: h } });
  const historyOf = (imageId: string) => get().markHistory[imageId] ?? EMPTY_HISTORY;

  const step = (imageId: string, move: typeof stepBack) => {
    const current = marksOf(imageId);
    if (!current) return false;
    const r = move(historyOf(imageId), current);
    if (!r) return false;
    setHistory(imageId, r.history);
    writeMarks(imageId, r.marks);
    return true;
  };

  return {
    markHistory: {},

    editMarks: (imageId, transform) => {
      const current = marksOf(imageId);
      if (!current) return;
      const next = transform(current);
      if (next === current) return;
      setHistory(imageId, recordEdit(historyOf(imageId), current));
      writeMarks(imageId, next);
    },
    undoMarks: (imageId) => step(imageId, stepBack),
    redoMarks: (imageId) => step(imageId, stepForward),
    canUndoMarks: (imageId) => historyOf(imageId).past.length > 0,
    canRedoMarks: (imageId) => historyOf(imageId).future.length > 0,

    findOrCreateLabel: (name, description = '') => {
      const project = get().project;
      if (!project || name.trim() === '') return '';
      const { project: next, id } = withLabelNamed(project, name, description);
      if (next !== project) {
        const label = next.labels[next.labels.length - 1];
        get().updateProject((p) => (findLabelByName(p.labels, name) ? p : { ...p, labels: [...p.labels, label] }));
      }
      return id;
    },
    updateLabel: (id, fields) =>
      get().updateProject((p) =>
        p.labels.some((l) => l.id === id) ? { ...p, labels: p.labels.map((l) => (l.id === id ? { ...l, ...fields, id } : l)) } : p,
      ),
    deleteLabel: (id) => {
      set({ markHistory: {} });
      get().updateProject((p) => withoutLabel(p, id));
    },

    addTrainingImages: (sources, onProgress) => addTrainingImages(get, sources, onProgress),
    importSampleImages: (onProgress) =>
      addTrainingImages(
        get,
        Array.from({ length: SAMPLE_COUNT }, (_, i) => syntheticSample(i + 1)),
        onProgress,
      ),
    removeTrainingImage: async (id) => {
      const project = get().project;
      if (!project) return;
      const { [id]: _dropped, ...rest } = get().markHistory;
      set({ markHistory: rest });
      get().updateProject((p) => ({ ...p, trainingImages: p.trainingImages.filter((i) => i.id !== id) }));
      // The file goes only once a record without it is on disk: a refused save keeps the picture.
      await deleteOnceSaved(
        store,
        project.id,
        (p) => p.trainingImages.some((i) => i.id === id),
        () => deleteImageFiles(project.id, [id]),
      );
    },
  };
};
