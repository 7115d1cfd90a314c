// Store actions on analysis records: every change goes through `updateProject`, so the
// runner and the screens can work on the same project one transform at a time.

import { storageApi } from '../projects/storageApi';
import { canWriteProject, GONE_TEXT, isGoneAnswer } from '../projects/openState';
import { errorText } from '../ground/errors';
import { updateProjectById } from './projectById';
import type { Analysis, AnalysisImage, Detection, Project } from '../projects/types';
import { makeId } from '../ground/ids';
import { deleteImageFiles } from '../projects/deleteImageFiles';
import { deleteOnceSaved, type StoreAccess } from '../projects/saveSettled';
import type { AppState } from '../ground/store/types';
import { pluralize } from '../ground/format';
import type { DetectionHistory } from './history';
import { findAnalysis, newAnalysis, stampAudit, UNKNOWN_USER, withAnalysis, withImage, type AuditInput } from './records';

type Get = () => AppState;
type Set = (partial: Partial<AppState>) => void;

export interface RecordActions {
  /** Appends a new draft and answers its id; none without an open project. */
  createAnalysis: () => string | null;
  renameAnalysis: (id: string, name: string) => void;
  updateAnalysis: (id: string, transform: (a: Analysis) => Analysis) => void;
  updateAnalysisImage: (id: string, imageId: string, transform: (i: AnalysisImage) => AnalysisImage) => void;
  currentUserLabel: () => string;
  appendAudit: (id: string, entries: AuditInput[]) => void;
  /** The one way hand edits change detections: one undo step and its audit entries. */
  editDetections: (id: string, imageId: string, transform: (list: Detection[]) => Detection[], audit?: AuditInput[]) => void;
  undoDetections: (id: string, imageId: string) => boolean;
  redoDetections: (id: string, imageId: string) => boolean;
  canUndoDetections: (id: string, imageId: string) => boolean;
  canRedoDetections: (id: string, imageId: string) => boolean;
  clearDetectionHistory: (id: string, imageId?: string) => void;
  /** Whether the edit that produced `list` still stands: it is the image's list, or later edits were made on top of it. */
  detectionEditStands: (id: string, imageId: string, list: Detection[]) => boolean;
  /** Bumped on every history change, so screens that show undo buttons re-read them. */
  historyVersion: number;
  lockAnalysis: (id: string) => Promise<void>;
  duplicateAnalysis: (analysis: Analysis) => Promise<string | null>;
  /** Removes the record, saves, and only then deletes the image files. */
  deleteAnalysis: (id: string) => Promise<void>;
}

export const DUPLICATE_SUFFIX = ' (copia)';

function imageOf(project: Project | null, id: string, imageId: string): AnalysisImage | undefined {
  return findAnalysis(project, id)?.images.find((i) => i.id === imageId);
}

export function createRecordActions(get: Get, set: Set, history: DetectionHistory, store: StoreAccess): RecordActions {
  const bump = () => set({ historyVersion: get().historyVersion + 1 });
  const update = (id: string, transform: (a: Analysis) => Analysis) => get().updateProject((p) => withAnalysis(p, id, transform));
  const user = () => get().user?.email || UNKNOWN_USER;

  // Undo and redo swap whole lists; locked analyses keep theirs.
  const swap = (id: string, imageId: string, direction: 'undo' | 'redo'): boolean => {
    const analysis = findAnalysis(get().project, id);
    const image = imageOf(get().project, id, imageId);
    if (!analysis || !image || analysis.locked) return false;
    const restored = history[direction](id, imageId, image.detections);
    if (!restored) return false;
    const [entry] = stampAudit([{ action: direction, imageId }], user());
    update(id, (a) => ({ ...withImage(a, imageId, (i) => ({ ...i, detections: restored })), audit: [...(a.audit ?? []), entry] }));
    bump();
    return true;
  };

  return {
    historyVersion: 0,

    createAnalysis: () => {
      const project = get().project;
      if (!project) return null;
      const analysis = newAnalysis(project.analyses);
      get().updateProject((p) => ({ ...p, analyses: [...p.analyses, analysis] }));
      return analysis.id;
    },

    renameAnalysis: (id, name) => {
      const trimmed = name.trim();
      if (!trimmed) return;
      update(id, (a) => (a.locked || a.name === trimmed ? a : { ...a, name: trimmed }));
    },

    updateAnalysis: update,

    updateAnalysisImage: (id, imageId, transform) => update(id, (a) => withImage(a, imageId, transform)),

    currentUserLabel: user,

    appendAudit: (id, entries) => {
      if (entries.length === 0) return;
      const stamped = stampAudit(entries, user());
      update(id, (a) => ({ ...a, audit: [...(a.audit ?? []), ...stamped] }));
    },

    editDetections: (id, imageId, transform, audit = []) => {
      const analysis = findAnalysis(get().project, id);
      const image = analysis?.images.find((i) => i.id === imageId);
      if (!analysis || !image || analysis.locked) return;
      const current = image.detections;
      const next = transform(current);
      if (next === current) return;
      history.push(id, imageId, current);
      const stamped = stampAudit(
        audit.map((e) => ({ ...e, imageId: e.imageId ?? imageId })),
        user(),
      );
      update(id, (a) => {
        const edited = withImage(a, imageId, (i) => ({ ...i, detections: next }));
        return stamped.length > 0 ? { ...edited, audit: [...(a.audit ?? []), ...stamped] } : edited;
      });
      bump();
    },

    undoDetections: (id, imageId) => swap(id, imageId, 'undo'),
    redoDetections: (id, imageId) => swap(id, imageId, 'redo'),
    canUndoDetections: (id, imageId) => history.canUndo(id, imageId),
    canRedoDetections: (id, imageId) => history.canRedo(id, imageId),
    clearDetectionHistory: (id, imageId) => {
      history.clear(id, imageId);
      bump();
    },
    detectionEditStands: (id, imageId, list) => imageOf(get().project, id, imageId)?.detections === list || history.isPast(id, imageId, list),

    lockAnalysis: async (id) => {
      const [entry] = stampAudit([{ action: 'lock' }], user());
      update(id, (a) => (a.locked ? a : { ...a, locked: { at: entry.at, by: entry.user }, audit: [...(a.audit ?? []), entry] }));
      await get().saveNow();
    },

    duplicateAnalysis: async (source) => {
      const project = get().project;
      if (!project) return null;
      // Nothing is copied at a gone project's place, and no copy is said to be made.
      if (!canWriteProject(get())) {
        get().toast(GONE_TEXT, 'error');
        return null;
      }
      const root = get().settings.projectsDir;
      const images: AnalysisImage[] = [];
      const dropCopies = () =>
        deleteImageFiles(
          project.id,
          images.map((i) => i.id),
          root,
        );
      let failed = 0;
      for (const image of source.images) {
        const id = makeId('img_');
        try {
          await storageApi.copyImage(root, project.id, image.id, project.id, id);
          images.push({ ...image, id, sentToTraining: false, detections: image.detections.map((d) => ({ ...d })) });
        } catch (err) {
          // Every other picture would meet the same answer; the tab holds the project as gone.
          if (isGoneAnswer(err)) get().markProjectGone(project.id);
          if (!canWriteProject(get(), project.id)) {
            await dropCopies();
            get().toast(GONE_TEXT, 'error');
            return null;
          }
          failed += 1;
        }
      }
      // Found gone while the files were copied: a record without them would be kept for a retry.
      if (!canWriteProject(get(), project.id)) {
        await dropCopies();
        get().toast(GONE_TEXT, 'error');
        return null;
      }
      const copy: Analysis = {
        ...source,
        id: makeId('a_'),
        name: source.name + DUPLICATE_SUFFIX,
        createdAt: Date.now(),
        status: 'done',
        images,
        audit: [],
      };
      delete copy.locked;
      // The user may have opened another project while the files were copied: the copy goes
      // to the project they were copied in, whichever is open now.
      let open: boolean;
      try {
        open = await updateProjectById(get, project.id, (p) =>
          p.analyses.some((a) => a.id === copy.id) ? p : { ...p, analyses: [...p.analyses, copy] },
        );
      } catch (err) {
        await dropCopies();
        get().toast(`No se pudo crear «${copy.name}»: ${errorText(err)}`, 'error');
        return null;
      }
      if (open) await get().saveNow();
      const missing =
        failed > 0 ? `. ${failed === 1 ? 'No se pudo copiar' : 'No se pudieron copiar'} ${pluralize(failed, 'imagen', 'imágenes')}.` : '';
      const where = open ? '' : ` (en «${project.name}»)`;
      get().toast(`Se creó «${copy.name}» para seguir corrigiendo${where}${missing}`, failed > 0 ? 'error' : 'ok');
      return open ? copy.id : null;
    },

    deleteAnalysis: async (id) => {
      const { project, runner } = get();
      const analysis = findAnalysis(project, id);
      if (!project || !analysis || (runner.active && runner.analysisId === id)) return;
      get().updateProject((p) => ({ ...p, analyses: p.analyses.filter((a) => a.id !== id) }));
      history.clear(id);
      bump();
      // A crash between the two must never leave a record whose pictures are gone: the
      // record goes first; files of a record that could not be saved stay on disk.
      await deleteOnceSaved(
        store,
        project.id,
        (p) => p.analyses.some((a) => a.id === id),
        () =>
          deleteImageFiles(
            project.id,
            analysis.images.map((i) => i.id),
          ),
      );
    },
  };
}
