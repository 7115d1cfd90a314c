// Reference mode of the image editor: the AI's detections hidden and the hand marks of the
// reference count edited in their place, with their own undo. The editor keeps its tools
// (drawing, quick counter, display, calibration, counting chamber) and routes their edits
// to `editing` while `active`; this hook owns the mode's switch, its banner and its panel.

import { useState, type ReactNode } from 'react';
import type { Analysis, AnalysisImage, Label } from '../../projects/types';
import { useAppStore } from '../../ground/store';
import { setReferenceComplete } from './referenceEdits';
import { ReferenceModeBanner } from './ReferenceModeBanner';
import { ReferencePanel, type ReferencePanelProps } from './ReferencePanel';
import { useReferenceMarks, type ReferenceEditing } from './useReferenceMarks';

export interface ReferenceModeArgs {
  analysis: Analysis;
  image: AnalysisImage;
  labels: Label[];
}

export interface ReferenceMode {
  active: boolean;
  toggle: () => void;
  editing: ReferenceEditing;
  /** Shown above the canvas while the mode is on. */
  banner: ReactNode;
  /** The side panel while the mode is on, with the editor's selection and active label. */
  panel: (p: Pick<ReferencePanelProps, 'selectedMarkId' | 'onSelect' | 'activeLabel' | 'onActiveLabel' | 'onNavigate'>) => ReactNode;
}

export const INCOMPLETE_NOTE = 'Esta referencia no está marcada como completa: no cuenta para la precisión.';

export function useReferenceMode({ analysis, image, labels }: ReferenceModeArgs): ReferenceMode {
  // Asked by the focus that opened this editor (the validation queue); the analysis tab clears
  // that focus once it has opened the editor, so the next editor opens in the usual mode.
  const [active, setActive] = useState(() => useAppStore.getState().focus.referenceMode === true);
  const editing = useReferenceMarks(analysis, image, labels);

  const leave = () => {
    setActive(false);
    const reference = image.reference;
    if (reference && reference.marks.length > 0 && !reference.complete) {
      useAppStore.getState().toast(INCOMPLETE_NOTE, 'info', {
        label: 'Marcar completa',
        run: () => setReferenceComplete(analysis.id, image.id, true),
      });
    }
  };
  const toggle = () => (active ? leave() : setActive(true));

  return {
    active,
    toggle,
    editing,
    banner: active && <ReferenceModeBanner locked={analysis.locked !== undefined} />,
    panel: (p) => (
      <div className="rp-side">
        <ReferencePanel analysis={analysis} image={image} labels={labels} editing={editing} onExit={leave} {...p} />
      </div>
    ),
  };
}
