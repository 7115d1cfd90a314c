// The quick counter as a canvas screen runs it: counting opens full screen over the
// screen's own selection, a click adds, relabels or removes one of the screen's marks, and
// outside counting the full-screen view shows the counts per label. The editor and the
// training screen differ only in what `CanvasCounterHost` declares.

import { useEffect, type ReactNode } from 'react';
import type { Label, Project } from '../../projects/types';
import { CountHud } from './CountHud';
import { QuickCountHud } from './QuickCountHud';
import { QuickCountSetup } from './QuickCountSetup';
import { type QuickCountScope } from './quickCountModel';
import { type QuickCountMarks, useQuickCount } from './useQuickCount';

/** The side of the square of equal area of every training mark, in picture pixels. */
export function trainingMarkSides(project: Project): number[] {
  return project.trainingImages.flatMap((img) => img.marks.map((m) => Math.sqrt(m.w * img.width * m.h * img.height)));
}

/** The parts of the screen the counter drives. */
export interface CounterScreen {
  fullscreen: boolean;
  setFullscreen: (on: boolean) => void;
  /** Drops the shape being drawn and the selected mark. */
  clearSelection: () => void;
  activeId: string | null;
  setActiveId: (id: string) => void;
  /** A label picked in the counts panel. */
  pickLabel: (id: string) => void;
}

export interface CanvasCounterHost {
  projectId: string;
  scope: QuickCountScope;
  labels: readonly Label[];
  defaultSize: () => number;
  screen: CounterScreen;
  marks: QuickCountMarks;
  /** The marks counted in the panels, per label. */
  counts: Readonly<Record<string, number>>;
  /** The title of the counts panel outside counting. */
  countsTitle: string;
  /** False stops counting at once and keeps it from starting changes (a locked analysis). */
  editable?: boolean;
  /** Creates a project label and gives its id; the setup offers creation only with it. */
  onCreateLabel?: (name: string) => string | null;
}

export function useCanvasCounter(host: CanvasCounterHost) {
  const { screen } = host;
  const qc = useQuickCount({
    projectId: host.projectId,
    scope: host.scope,
    labels: host.labels,
    defaultSize: host.defaultSize,
    onStart: () => {
      screen.clearSelection();
      screen.setFullscreen(true);
    },
    onFinish: () => screen.setFullscreen(false),
  });

  const { counting, finish, activeId } = qc;
  const editable = host.editable ?? true;
  useEffect(() => {
    if (counting && !editable) finish();
  }, [counting, finish, editable]);

  // The counter's label is the screen's active label while counting.
  const { setActiveId } = screen;
  useEffect(() => {
    if (counting && activeId) setActiveId(activeId);
  }, [counting, activeId, setActiveId]);

  const handlers = qc.pointHandlers(host.marks);
  const hudProps = qc.hud(host.counts);
  let hud: ReactNode = null;
  if (hudProps) hud = <QuickCountHud {...hudProps} />;
  else if (screen.fullscreen) {
    hud = (
      <CountHud
        title={host.countsTitle}
        rows={host.labels.map((l, i) => ({
          id: l.id,
          name: l.name,
          color: l.color,
          count: host.counts[l.id] ?? 0,
          ...(i < 9 && { key: String(i + 1) }),
        }))}
        activeId={screen.activeId}
        onPick={screen.pickLabel}
      />
    );
  }
  const setup = qc.setup && <QuickCountSetup {...qc.setup} onCreateLabel={host.onCreateLabel} />;
  return { qc, canvas: qc.canvas && { ...qc.canvas, ...handlers }, hud, setup };
}
