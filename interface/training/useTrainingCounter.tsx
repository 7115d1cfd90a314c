// The quick counter on the training canvas: a click adds a round example mark with the
// active label, a click on a mark's centre relabels it, Alt or the right button removes it.

import { useEffect, type ReactNode } from 'react';
import { countByLabel, CountHud, defaultMarkSize, QuickCountHud, QuickCountSetup, useQuickCount } from '../images/counter';
import { effectivePixelSizeUm } from '../images/measure';
import type { Project } from '../projects/types';
import { useAppStore } from '../ground/store';
import { newMark, relabelled, withoutMark } from './annotate';
import type { TrainingScreen } from './useTrainingScreen';

/** A picture of this size stands in when no picture is selected. */
const NO_IMAGE = { width: 1000, height: 1000 };

/** The side of the square of equal area of every training mark, in picture pixels. */
function knownCellSizes(project: Project): number[] {
  return project.trainingImages.flatMap((img) => img.marks.map((m) => Math.sqrt(m.w * img.width * m.h * img.height)));
}

export function useTrainingCounter(project: Project, screen: TrainingScreen) {
  const image = screen.image;
  const qc = useQuickCount({
    projectId: project.id,
    scope: 'training',
    labels: project.labels,
    defaultSize: () => defaultMarkSize(knownCellSizes(project), image ?? NO_IMAGE, image ? effectivePixelSizeUm(image, project) : null),
    onStart: () => {
      screen.setPending(null);
      screen.setMarkId(null);
      screen.setFullscreen(true);
    },
    onFinish: () => screen.setFullscreen(false),
  });

  // The counter's label is the screen's active label while counting.
  const { setActiveId } = screen;
  useEffect(() => {
    if (qc.counting && qc.activeId) setActiveId(qc.activeId);
  }, [qc.counting, qc.activeId, setActiveId]);

  const edit = (transform: Parameters<ReturnType<typeof useAppStore.getState>['editMarks']>[1]) => {
    if (image) useAppStore.getState().editMarks(image.id, transform);
  };
  const handlers = qc.pointHandlers({
    add: (box, labelId) => edit((ms) => [...ms, newMark(box, 'ellipse', labelId)]),
    relabel: (id, labelId) => edit((ms) => relabelled(ms, id, labelId)),
    remove: (id) => edit((ms) => withoutMark(ms, id)),
  });

  const counts = countByLabel(image?.marks ?? []);
  const hudProps = qc.hud(counts);
  let hud: ReactNode = null;
  if (hudProps) hud = <QuickCountHud {...hudProps} />;
  else if (screen.fullscreen) {
    hud = (
      <CountHud
        title="Ejemplos en esta imagen"
        rows={project.labels.map((l, i) => ({ id: l.id, name: l.name, color: l.color, count: counts[l.id] ?? 0, ...(i < 9 && { key: String(i + 1) }) }))}
        activeId={screen.active?.id ?? null}
        onPick={screen.setActiveId}
      />
    );
  }
  const setup = qc.setup && (
    <QuickCountSetup {...qc.setup} onCreateLabel={(name) => useAppStore.getState().findOrCreateLabel(name) || null} />
  );

  return { qc, canvas: qc.canvas && { ...qc.canvas, ...handlers }, hud, setup };
}
