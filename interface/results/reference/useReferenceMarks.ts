import { useCallback, useMemo, useState } from 'react';
import type { CanvasShape } from '../../images/canvas';
import type { Analysis, AnalysisImage, Box, Label, ReferenceMark } from '../../projects/types';
import { addMark, canStep, changeMarks, patchMark, relabelMark, removeMark, undoMarks, type MarkPatch } from './referenceEdits';

export interface ReferenceEditing {
  marks: ReferenceMark[];
  shapes: CanvasShape[];
  add: (box: Omit<Box, 'shape'>, shape: Box['shape'], labelId: string) => void;
  commit: (markId: string, patch: MarkPatch) => void;
  remove: (markId: string) => void;
  relabel: (markId: string, labelId: string) => void;
  undo: () => boolean;
  redo: () => boolean;
  canUndo: boolean;
  canRedo: boolean;
}

const NO_MARKS: ReferenceMark[] = [];

export function referenceShapes(marks: readonly ReferenceMark[], labels: readonly Label[]): CanvasShape[] {
  const colors = new Map(labels.map((l) => [l.id, l.color]));
  return marks.map((m, i) => ({
    id: m.id,
    shape: m.shape,
    x: m.x,
    y: m.y,
    w: m.w,
    h: m.h,
    color: colors.get(m.labelId) ?? '#fff',
    tag: String(i + 1),
  }));
}

/** The image editor's handle on one image's reference marks in reference mode. */
export function useReferenceMarks(
  analysis: Pick<Analysis, 'id'>,
  image: Pick<AnalysisImage, 'id' | 'reference'>,
  labels: readonly Label[],
): ReferenceEditing {
  const marks = image.reference?.marks ?? NO_MARKS;
  const shapes = useMemo(() => referenceShapes(marks, labels), [marks, labels]);
  // The histories live outside React; a step taken bumps this so the buttons re-read them.
  const [, setVersion] = useState(0);
  const a = analysis.id;
  const i = image.id;
  const change = useCallback(
    (compute: (list: ReferenceMark[]) => ReferenceMark[]) => {
      if (changeMarks(a, i, compute)) setVersion((v) => v + 1);
    },
    [a, i],
  );
  const step = useCallback(
    (direction: 'undo' | 'redo') => {
      const done = undoMarks(a, i, direction);
      if (done) setVersion((v) => v + 1);
      return done;
    },
    [a, i],
  );
  return {
    marks,
    shapes,
    add: (box, shape, labelId) => change((list) => addMark(list, box, shape, labelId)),
    commit: (id, patch) => change((list) => patchMark(list, id, patch)),
    remove: (id) => change((list) => removeMark(list, id)),
    relabel: (id, labelId) => change((list) => relabelMark(list, id, labelId)),
    undo: () => step('undo'),
    redo: () => step('redo'),
    canUndo: canStep(a, i, 'undo'),
    canRedo: canStep(a, i, 'redo'),
  };
}
