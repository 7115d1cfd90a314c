// The training screen's own state: what is selected, drawn, active and shown. The
// project data stays in the store; this is only how the user is looking at it.

import { useEffect, useState } from 'react';
import type { Label, TrainingImage } from '../projects/types';
import { useAppStore } from '../ground/store';
import type { PendingShape } from './annotate';
import type { TrainingTool } from './trainingKeys';

export type TrainingView = 'anotar' | 'ejemplos';

export interface TrainingScreen {
  view: TrainingView;
  setView: (v: TrainingView) => void;
  image: TrainingImage | null;
  images: readonly TrainingImage[];
  selectImage: (id: string) => void;
  markId: string | null;
  setMarkId: (id: string | null) => void;
  tool: TrainingTool;
  setTool: (t: TrainingTool) => void;
  /** The active label: the chosen one while it exists, else the first. */
  active: Label | null;
  setActiveId: (id: string | null) => void;
  pending: PendingShape | null;
  setPending: (p: PendingShape | null) => void;
  fullscreen: boolean;
  setFullscreen: (on: boolean) => void;
}

export function useTrainingScreen(): TrainingScreen {
  const images = useAppStore((s) => s.project?.trainingImages) ?? [];
  const labels = useAppStore((s) => s.project?.labels) ?? [];
  const focus = useAppStore((s) => s.focus);
  const projectId = useAppStore((s) => s.project?.id);
  const [view, setView] = useState<TrainingView>('anotar');
  const [imageId, setImageId] = useState<string | null>(null);
  const [markId, setMarkId] = useState<string | null>(null);
  const [tool, setTool] = useState<TrainingTool>('rect');
  const [activeId, setActiveId] = useState<string | null>(null);
  const [pending, setPending] = useState<PendingShape | null>(null);
  const [fullscreen, setFullscreen] = useState(false);

  // A shape drawn or a mark chosen in one project means nothing in the next.
  useEffect(() => {
    setImageId(null);
    setMarkId(null);
    setPending(null);
    setActiveId(null);
  }, [projectId]);

  useEffect(() => {
    if (!focus.trainingImageId && !focus.trainingView) return;
    if (focus.trainingImageId) {
      setImageId(focus.trainingImageId);
      setMarkId(null);
    }
    if (focus.trainingView) setView(focus.trainingView);
    useAppStore.getState().clearFocus();
  }, [focus]);

  const image = images.find((i) => i.id === imageId) ?? images[0] ?? null;
  const active = labels.find((l) => l.id === activeId) ?? labels[0] ?? null;

  return {
    view,
    setView,
    image,
    images,
    selectImage: (id) => {
      if (id === image?.id) return;
      setImageId(id);
      setMarkId(null);
      setPending(null);
    },
    markId: image?.marks.some((m) => m.id === markId) ? markId : null,
    setMarkId,
    tool,
    setTool,
    active,
    setActiveId,
    pending,
    setPending,
    fullscreen,
    setFullscreen,
  };
}
