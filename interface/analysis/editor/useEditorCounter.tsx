// The quick counter on an analysis photo: a click adds a round hand-made detection with
// the active label, a click on a detection's centre relabels it, Alt or the right button
// deletes it; every one an audited edit. In reference mode the marks are the reference
// count's, and the panels count those alone: a blind count shows nothing of the AI's.
// A locked analysis counts nothing: the counter stops the moment the photo stops being editable.

import { countByLabel, defaultMarkSize, trainingMarkSides, useCanvasCounter } from '../../images/counter';
import { effectivePixelSizeUm } from '../../images/measure';
import type { AnalysisImage, Label, Project } from '../../projects/types';
import { liveDetections } from '../records';
import { knownCellSides } from './editorModel';
import type { EditorScreen } from './useEditorScreen';
import type { ReferenceEditing } from '../../results/reference/useReferenceMarks';

export function useEditorCounter(project: Project, image: AnalysisImage, labels: Label[], screen: EditorScreen, reference: ReferenceEditing | null) {
  return useCanvasCounter({
    projectId: project.id,
    scope: 'analysis',
    labels,
    defaultSize: () =>
      defaultMarkSize(
        knownCellSides(image, () => trainingMarkSides(project)),
        image,
        effectivePixelSizeUm(image, project),
      ),
    screen: {
      fullscreen: screen.fullscreen,
      setFullscreen: screen.setFullscreen,
      clearSelection: () => {
        screen.setPending(null);
        screen.setSelectedId(null);
      },
      activeId: screen.activeId,
      setActiveId: screen.setActiveId,
      pickLabel: screen.act.pickLabel,
    },
    marks: {
      add: (box, labelId) => screen.act.add(box, 'ellipse', labelId),
      relabel: (id, labelId) => screen.act.relabel(id, labelId),
      remove: (id) => screen.act.remove(id),
    },
    counts: countByLabel(reference ? reference.marks : liveDetections(image)),
    countsTitle: reference ? 'Conteo de referencia' : 'Conteo',
    editable: screen.editable,
  });
}
