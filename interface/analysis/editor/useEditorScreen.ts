// The editor's own state (tool, selection, pending shape, active label, full screen, list
// order) and the edits it makes, each through the records' audited edit path; in reference
// mode the same edits go to the hand marks of the reference count instead.

import { useEffect, useState } from 'react';
import { copiedMarksMessage, copyMarks, pastedMarksMessage, resolveClipboardMarks, type PlainBox } from '../../images/canvas';
import type { Analysis, AnalysisImage, Detection, Label, Shape } from '../../projects/types';
import type { ReferenceEditing } from '../../results/reference/useReferenceMarks';
import { useAppStore } from '../../ground/store';
import { liveDetections } from '../records';
import {
  addDetection,
  applyEdit,
  deleteDetection,
  labelNamer,
  pasteDetections,
  relabelDetection,
  restoreDeleted,
  setDetectionBox,
  type Edit,
} from './editorEdits';
import type { EditorTool, ListOrder } from './editorModel';

export const NEW_LABEL_REFUSED = 'Las etiquetas nuevas se crean en Entrenamiento. Elegí una existente.';

export interface Pending {
  box: PlainBox;
  shape: Shape;
}

export interface EditorScreenInput {
  analysis: Analysis;
  image: AnalysisImage;
  labels: Label[];
  initialSelectedId?: string | null;
  /** The reference count's marks while reference mode is on. */
  reference?: ReferenceEditing | null;
}

export function useEditorScreen({ analysis, image, labels, initialSelectedId, reference = null }: EditorScreenInput) {
  const [tool, setTool] = useState<EditorTool>('select');
  const [selectedId, setSelectedId] = useState<string | null>(initialSelectedId ?? null);
  const [pending, setPending] = useState<Pending | null>(null);
  const [activeId, setActiveId] = useState<string | null>(labels[0]?.id ?? null);
  const [fullscreen, setFullscreen] = useState(false);
  const [order, setOrder] = useState<ListOrder>('number');

  useEffect(() => {
    setSelectedId(initialSelectedId ?? null);
    setPending(null);
  }, [image.id, initialSelectedId]);
  // The active label of a project that had none yet, or whose label was deleted.
  useEffect(() => {
    if (!activeId || !labels.some((l) => l.id === activeId)) setActiveId(labels[0]?.id ?? null);
  }, [activeId, labels]);

  const locked = !!analysis.locked;
  // Reference marks change no result of the analysis: they stay editable when it is locked.
  const editable = !!reference || !locked;
  const name = labelNamer(labels);
  const store = () => useAppStore.getState();
  const edit = (make: (list: Detection[]) => Edit): Edit | null => applyEdit(store(), analysis.id, image.id, make);

  const add = (box: PlainBox, shape: Shape, labelId: string) => {
    if (reference) return void reference.add(box, shape, labelId);
    let added: string | null = null;
    edit((list) => {
      const r = addDetection(list, box, shape, labelId, name);
      added = r.id;
      return r;
    });
    return added;
  };

  /** Whether the selection is a shape on the canvas now: a live detection, or a reference mark. */
  const selectionShown = () =>
    !!selectedId && (reference ? reference.marks.some((m) => m.id === selectedId) : liveDetections(image).some((d) => d.id === selectedId));

  const act = {
    relabel: (id: string, labelId: string) =>
      reference ? reference.relabel(id, labelId) : edit((list) => relabelDetection(list, id, labelId, name)),
    remove: (id: string) => {
      if (reference) reference.remove(id);
      else if (!edit((list) => deleteDetection(list, id, name))) return;
      if (id === selectedId) setSelectedId(null);
    },
    restoreAll: () => !reference && edit((list) => restoreDeleted(list, name)),
    commit: (id: string, box: PlainBox) => (reference ? reference.commit(id, box) : edit((list) => setDetectionBox(list, id, box, name))),
    add,

    /** A new drawing first settles the shape still waiting, with the active label. */
    drawStart: () => {
      if (!pending) return;
      if (activeId) add(pending.box, pending.shape, activeId);
      setPending(null);
    },
    create: (box: PlainBox, shape: Shape) => {
      setSelectedId(null);
      setPending({ box, shape });
    },
    pick: (labelId: string) => {
      if (!pending) return;
      add(pending.box, pending.shape, labelId);
      setActiveId(labelId);
      setPending(null);
    },
    pickByName: (typed: string) => {
      const wanted = typed.trim().toLowerCase();
      const label = labels.find((l) => l.name.trim().toLowerCase() === wanted);
      if (label) act.pick(label.id);
      else store().toast(NEW_LABEL_REFUSED, 'error');
    },

    undo: () => {
      if (pending) return setPending(null);
      if (reference) {
        if (reference.undo()) setSelectedId(null);
        return;
      }
      if (locked) return;
      if (store().undoDetections(analysis.id, image.id)) setSelectedId(null);
    },
    redo: () => {
      if (reference) reference.redo();
      else if (!locked) store().redoDetections(analysis.id, image.id);
    },
    // Copying and pasting are the AI's detections' business; in reference mode they are off.
    copy: () => {
      if (reference) return;
      const live = liveDetections(image);
      const chosen = selectedId ? live.filter((d) => d.id === selectedId) : live;
      if (chosen.length === 0) return;
      copyMarks(
        chosen.map((d) => ({
          shape: d.shape,
          x: d.x,
          y: d.y,
          w: d.w,
          h: d.h,
          labelId: d.labelId,
          labelName: name(d.labelId),
        })),
      );
      store().toast(copiedMarksMessage(chosen.length), 'ok');
    },
    paste: () => {
      if (locked || reference) return;
      const { items, skipped } = resolveClipboardMarks(labels);
      if (items.length === 0) {
        if (skipped.length > 0) store().toast(pastedMarksMessage(0, skipped), 'error');
        return;
      }
      edit((list) => pasteDetections(list, items));
      store().toast(pastedMarksMessage(items.length, skipped), skipped.length > 0 ? 'info' : 'ok');
    },
    /** 1–9: relabel the selection, or choose the label for new marks. */
    digit: (n: number) => {
      const label = labels[n - 1];
      if (!label) return;
      if (selectionShown()) act.relabel(selectedId!, label.id);
      else setActiveId(label.id);
    },
    /** A pick in a count panel or the label rows. */
    pickLabel: (labelId: string) => {
      if (!editable) return;
      if (selectionShown()) act.relabel(selectedId!, labelId);
      else setActiveId(labelId);
    },
  };

  return {
    tool,
    setTool,
    selectedId,
    setSelectedId,
    pending,
    setPending,
    activeId,
    setActiveId,
    fullscreen,
    setFullscreen,
    order,
    setOrder,
    locked,
    editable,
    selectionShown,
    act,
  };
}

export type EditorScreen = ReturnType<typeof useEditorScreen>;
