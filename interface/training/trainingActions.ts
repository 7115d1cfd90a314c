// What the toolbar, the keys, the canvas and the side panel do to the marks of the
// selected image. Each reads the store when it runs, so a handler kept by a listener
// never acts on an old project.

import { copiedMarksMessage, copyMarks, pastedMarksMessage, resolveClipboardMarks } from '../images/canvas/clipboard';
import type { PlainBox } from '../images/canvas/geometry';
import type { Shape } from '../projects/types';
import { useAppStore } from '../ground/store';
import { clipboardFrom, newMark, newPending, pastedMarks, relabelled, withBox, withoutMark } from './annotate';
import type { TrainingScreen } from './useTrainingScreen';

export interface TrainingActions {
  create: (box: PlainBox, shape: Shape) => void;
  drawStart: () => void;
  pick: (labelId: string, note?: string) => void;
  createLabelAndPick: (name: string, note?: string) => void;
  commit: (id: string, box: PlainBox) => void;
  relabel: (markId: string, labelId: string) => void;
  remove: (markId: string) => void;
  undo: () => void;
  redo: () => void;
  copy: () => void;
  paste: () => void;
  /** Keys 1–9: relabel the selected mark, or make that label active. */
  digit: (n: number) => void;
}

export function trainingActions(screen: TrainingScreen): TrainingActions {
  const store = () => useAppStore.getState();
  const imageId = screen.image?.id ?? null;
  const edit = (transform: Parameters<ReturnType<typeof store>['editMarks']>[1]) => {
    if (imageId) store().editMarks(imageId, transform);
  };
  const addPending = (labelId: string, note?: string) => {
    const p = screen.pending;
    if (!p) return;
    edit((ms) => [...ms, newMark(p.box, p.shape, labelId, note)]);
    screen.setActiveId(labelId);
    screen.setPending(null);
  };

  return {
    create: (box, shape) => screen.setPending(newPending(box, shape)),
    drawStart: () => {
      if (screen.pending) {
        if (screen.active) addPending(screen.active.id);
        else screen.setPending(null);
      }
      screen.setMarkId(null);
    },
    pick: addPending,
    createLabelAndPick: (name, note) => {
      const id = store().findOrCreateLabel(name);
      if (id) addPending(id, note);
    },
    commit: (id, box) => edit((ms) => withBox(ms, id, box)),
    relabel: (markId, labelId) => edit((ms) => relabelled(ms, markId, labelId)),
    remove: (markId) => {
      edit((ms) => withoutMark(ms, markId));
      if (screen.markId === markId) screen.setMarkId(null);
    },
    undo: () => {
      if (screen.pending) {
        screen.setPending(null);
        return;
      }
      if (imageId && store().undoMarks(imageId)) screen.setMarkId(null);
    },
    redo: () => {
      if (imageId) store().redoMarks(imageId);
    },
    copy: () => {
      const { project, toast } = store();
      if (!project || !screen.image || screen.image.marks.length === 0) return;
      const copied = clipboardFrom(screen.image.marks, project.labels, screen.markId);
      copyMarks(copied);
      toast(copiedMarksMessage(copied.length), 'ok');
    },
    paste: () => {
      const { project, toast } = store();
      if (!project || !imageId) return;
      const { items, skipped } = resolveClipboardMarks(project.labels);
      if (items.length === 0) {
        if (skipped.length > 0) toast(pastedMarksMessage(0, skipped), 'error');
        return;
      }
      edit((ms) => [...ms, ...pastedMarks(items)]);
      screen.setMarkId(null);
      toast(pastedMarksMessage(items.length, skipped), skipped.length > 0 ? 'info' : 'ok');
    },
    digit: (n) => {
      const label = store().project?.labels[n - 1];
      if (!label) return;
      if (screen.markId) edit((ms) => relabelled(ms, screen.markId!, label.id));
      else screen.setActiveId(label.id);
    },
  };
}
