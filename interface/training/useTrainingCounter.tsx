// The quick counter on the training canvas: a click adds a round example mark with the
// active label, a click on a mark's centre relabels it, Alt or the right button removes it;
// the setup can create a project label.

import { countByLabel, defaultMarkSize, trainingMarkSides, useCanvasCounter } from '../images/counter';
import { effectivePixelSizeUm } from '../images/measure';
import type { Project } from '../projects/types';
import { useAppStore } from '../ground/store';
import { newMark, relabelled, withoutMark } from './annotate';
import type { TrainingScreen } from './useTrainingScreen';

/** A picture of this size stands in when no picture is selected. */
const NO_IMAGE = { width: 1000, height: 1000 };

export function useTrainingCounter(project: Project, screen: TrainingScreen) {
  const image = screen.image;
  const edit = (transform: Parameters<ReturnType<typeof useAppStore.getState>['editMarks']>[1]) => {
    if (image) useAppStore.getState().editMarks(image.id, transform);
  };
  return useCanvasCounter({
    projectId: project.id,
    scope: 'training',
    labels: project.labels,
    defaultSize: () => defaultMarkSize(trainingMarkSides(project), image ?? NO_IMAGE, image ? effectivePixelSizeUm(image, project) : null),
    screen: {
      fullscreen: screen.fullscreen,
      setFullscreen: screen.setFullscreen,
      clearSelection: () => {
        screen.setPending(null);
        screen.setMarkId(null);
      },
      activeId: screen.active?.id ?? null,
      setActiveId: screen.setActiveId,
      pickLabel: screen.setActiveId,
    },
    marks: {
      add: (box, labelId) => edit((ms) => [...ms, newMark(box, 'ellipse', labelId)]),
      relabel: (id, labelId) => edit((ms) => relabelled(ms, id, labelId)),
      remove: (id) => edit((ms) => withoutMark(ms, id)),
    },
    counts: countByLabel(image?.marks ?? []),
    countsTitle: 'Ejemplos en esta imagen',
    onCreateLabel: (name) => useAppStore.getState().findOrCreateLabel(name) || null,
  });
}
