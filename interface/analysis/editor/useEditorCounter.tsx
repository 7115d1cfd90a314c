// The quick counter on an analysis photo: a click adds a round hand-made detection with
// the active label, a click on a detection's centre relabels it, Alt or the right button
// deletes it; every one an audited edit. In reference mode the marks are the reference
// count's, and the panels count those alone: a blind count shows nothing of the AI's.

import { useEffect, type ReactNode } from 'react';
import { countByLabel, CountHud, defaultMarkSize, QuickCountHud, QuickCountSetup, useQuickCount } from '../../images/counter';
import { effectivePixelSizeUm } from '../../images/measure';
import type { AnalysisImage, Label, Project } from '../../projects/types';
import { liveDetections } from '../records';
import { knownCellSides } from './editorModel';
import type { EditorScreen } from './useEditorScreen';
import type { ReferenceEditing } from '../../results/reference/useReferenceMarks';

function trainingSides(project: Project): number[] {
  return project.trainingImages.flatMap((img) => img.marks.map((m) => Math.sqrt(m.w * img.width * m.h * img.height)));
}

export function useEditorCounter(project: Project, image: AnalysisImage, labels: Label[], screen: EditorScreen, reference: ReferenceEditing | null) {
  const qc = useQuickCount({
    projectId: project.id,
    scope: 'analysis',
    labels,
    defaultSize: () => defaultMarkSize(knownCellSides(image, () => trainingSides(project)), image, effectivePixelSizeUm(image, project)),
    onStart: () => {
      screen.setPending(null);
      screen.setSelectedId(null);
      screen.setFullscreen(true);
    },
    onFinish: () => screen.setFullscreen(false),
  });

  // A locked analysis counts nothing: the counter stops the moment the photo stops being editable.
  const { counting, finish } = qc;
  useEffect(() => {
    if (counting && !screen.editable) finish();
  }, [counting, finish, screen.editable]);

  const { setActiveId } = screen;
  useEffect(() => {
    if (qc.counting && qc.activeId) setActiveId(qc.activeId);
  }, [qc.counting, qc.activeId, setActiveId]);

  const handlers = qc.pointHandlers({
    add: (box, labelId) => screen.act.add(box, 'ellipse', labelId),
    relabel: (id, labelId) => screen.act.relabel(id, labelId),
    remove: (id) => screen.act.remove(id),
  });

  const counts = countByLabel(reference ? reference.marks : liveDetections(image));
  const hudProps = qc.hud(counts);
  let hud: ReactNode = null;
  if (hudProps) hud = <QuickCountHud {...hudProps} />;
  else if (screen.fullscreen) {
    hud = (
      <CountHud
        title={reference ? 'Conteo de referencia' : 'Conteo'}
        rows={labels.map((l, i) => ({ id: l.id, name: l.name, color: l.color, count: counts[l.id] ?? 0, ...(i < 9 && { key: String(i + 1) }) }))}
        activeId={screen.activeId}
        onPick={screen.act.pickLabel}
      />
    );
  }
  const setup = qc.setup && <QuickCountSetup {...qc.setup} />;
  return { qc, canvas: qc.canvas && { ...qc.canvas, ...handlers }, hud, setup };
}
