// Mount points for the image-workspace tools built beside this screen: display
// adjustments, calibration, the quick counter and the training export. Each renders
// nothing until its component is part of the interface.

import type { ReactNode } from 'react';
import type { Project, TrainingImage } from '../projects/types';

export interface DisplayFilterSlot {
  /** The CSS filter for pictures, absent while there is none. */
  filter?: string;
  /** The hidden filter element the filter refers to. */
  defs: ReactNode;
}

export function useDisplayFilterSlot(_project: Project, _url: string | null): DisplayFilterSlot {
  return { defs: null };
}

/** Toolbar tools after the mark buttons: quick counter, display adjustments, calibration badge. */
export function TrainingToolSlots(_props: { project: Project; image: TrainingImage | null; url: string | null; showCalibration: boolean }) {
  return null;
}

/** The header's right side: the calibration button and the training export button. */
export function TrainingHeaderSlots(_props: { project: Project; image: TrainingImage | null }) {
  return null;
}
