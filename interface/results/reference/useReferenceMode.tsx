// Reference mode of the image editor: the AI's detections hidden, the hand marks of the
// reference count drawn, moved, relabelled and removed with their own undo, and the
// reference panel beside the picture. The editor takes what this answers and swaps its
// canvas props, toolbar, banner, side panel and keys while the mode is on.

import { useEffect, useMemo, useState, type ReactNode } from 'react';
import type { ImageCanvasProps } from '../../images/canvas';
import { defaultMarkSize } from '../../images/counter';
import { effectivePixelSizeUm } from '../../images/measure';
import type { Analysis, AnalysisImage, Label, Project } from '../../projects/types';
import { isTextEntryTarget } from '../../shell/keys';
import { useAppStore } from '../../shell/store';
import { takeReferenceModeRequest } from './queue';
import { setReferenceComplete } from './referenceEdits';
import { ReferenceModeBanner } from './ReferenceModeBanner';
import { ReferencePanel } from './ReferencePanel';
import { ReferenceToolbar, type ReferenceTool } from './ReferenceToolbar';
import { useReferenceMarks } from './useReferenceMarks';

export interface ReferenceModeArgs {
  project: Project;
  analysis: Analysis;
  image: AnalysisImage;
  labels: Label[];
  onBack: () => void;
  onNavigate: (imageId: string) => void;
}

export interface ReferenceMode {
  active: boolean;
  toggle: () => void;
  /** Canvas props that replace the editor's while the mode is on. */
  canvas: Partial<ImageCanvasProps> | null;
  toolbar: ReactNode;
  banner: ReactNode;
  panel: ReactNode;
  /** Handles a key of the window; true when it was the mode's. */
  onKey: (e: KeyboardEvent) => boolean;
}

export const INCOMPLETE_NOTE = 'Esta referencia no está marcada como completa: no cuenta para la precisión.';

const TOOL_KEYS: Record<string, ReferenceTool> = { v: 'select', r: 'rect', c: 'ellipse' };
const modalOpen = () => document.querySelector('[aria-modal="true"]') !== null;

export function useReferenceMode({ project, analysis, image, labels, onBack, onNavigate }: ReferenceModeArgs): ReferenceMode {
  // The request left by the results screen's validation queue is taken once, by the first editor.
  const [active, setActive] = useState(takeReferenceModeRequest);
  const [tool, setTool] = useState<ReferenceTool>('select');
  const [selected, setSelected] = useState<string | null>(null);
  const [activeLabel, setActiveLabel] = useState<string | null>(labels[0]?.id ?? null);
  const editing = useReferenceMarks(analysis, image, labels);

  useEffect(() => setSelected(null), [image.id]);
  useEffect(() => {
    if (!activeLabel || !labels.some((l) => l.id === activeLabel)) setActiveLabel(labels[0]?.id ?? null);
  }, [activeLabel, labels]);

  const pointSize = useMemo(() => {
    const sides = image.detections.map((d) => Math.sqrt(d.w * image.width * d.h * image.height));
    return defaultMarkSize(sides, image, effectivePixelSizeUm(image, project));
  }, [image, project]);

  const leave = () => {
    setActive(false);
    setTool('select');
    const reference = image.reference;
    if (reference && reference.marks.length > 0 && !reference.complete) {
      useAppStore.getState().toast(INCOMPLETE_NOTE, 'info', {
        label: 'Marcar completa',
        run: () => setReferenceComplete(analysis.id, image.id, true),
      });
    }
  };
  const toggle = () => {
    if (active) leave();
    else {
      setActive(true);
      setSelected(null);
    }
  };
  const remove = () => {
    if (selected) editing.remove(selected);
    setSelected(null);
  };
  const digit = (n: number) => {
    const label = labels[n - 1];
    if (!label) return;
    if (selected) editing.relabel(selected, label.id);
    setActiveLabel(label.id);
  };
  const color = labels.find((l) => l.id === activeLabel)?.color ?? '#fff';

  const onKey = (e: KeyboardEvent): boolean => {
    if (e.altKey || isTextEntryTarget(e.target) || modalOpen()) return false;
    const key = e.key.length === 1 ? e.key.toLowerCase() : e.key;
    const mod = e.ctrlKey || e.metaKey;
    if (key === 'm' && !mod) {
      toggle();
      return true;
    }
    if (!active) return false;
    if (mod) {
      if (key === 'z') return (e.shiftKey ? editing.redo() : editing.undo()) || true;
      if (key === 'y') return editing.redo() || true;
      // Copying and pasting are the AI's detections' business; here they would act on hidden shapes.
      return key === 'c' || key === 'v';
    }
    if (e.shiftKey) return false;
    if (key === 'Escape') setSelected(null);
    else if (TOOL_KEYS[key]) setTool(TOOL_KEYS[key]);
    else if (key === 'p') setTool((t) => (t === 'point' ? 'select' : 'point'));
    else if (key === 'Delete' || key === 'Backspace') remove();
    else if (/^[1-9]$/.test(key)) digit(Number(key));
    else return false;
    return true;
  };

  if (!active) return { active, toggle, canvas: null, toolbar: null, banner: null, panel: null, onKey };
  const add = (box: { x: number; y: number; w: number; h: number }, shape: 'ellipse' | 'rect') => {
    if (activeLabel) editing.add(box, shape, activeLabel);
  };
  return {
    active,
    toggle,
    onKey,
    canvas: {
      shapes: editing.shapes,
      tool,
      selectedId: selected,
      onSelect: setSelected,
      onCreate: (box, shape) => add(box, shape),
      onCommit: (id, box) => editing.commit(id, box),
      onDrawStart: () => {},
      pending: null,
      showTags: true,
      pointSize,
      pointColor: color,
      onPoint: (box) => add(box, 'ellipse'),
      onPointHit: (id) => activeLabel && editing.relabel(id, activeLabel),
      onPointRemove: (id) => editing.remove(id),
    },
    toolbar: (
      <ReferenceToolbar
        tool={tool}
        onTool={setTool}
        canDelete={selected !== null}
        onDelete={remove}
        editing={editing}
        active={labels.find((l) => l.id === activeLabel) ?? null}
        onBack={onBack}
        onExit={leave}
      />
    ),
    banner: <ReferenceModeBanner locked={analysis.locked !== undefined} style={{ borderRadius: 0, flex: 'none' }} />,
    panel: (
      <div className="rp-side">
        <ReferencePanel
          analysis={analysis}
          image={image}
          labels={labels}
          editing={editing}
          selectedMarkId={selected}
          onSelect={setSelected}
          activeLabel={activeLabel}
          onActiveLabel={setActiveLabel}
          onNavigate={onNavigate}
          onExit={leave}
        />
      </div>
    ),
  };
}
