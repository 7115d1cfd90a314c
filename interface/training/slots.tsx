// Mount points for the image-workspace tools built beside this screen: display
// adjustments, calibration, the quick counter and the training export. Each renders
// nothing until its component is part of the interface.

import type { ReactNode } from 'react';
import { CalibrationBadge, CalibrationButton } from '../images/calibration';
import { DisplayAdjustButton, useDisplayFilter } from '../images/display';
import type { Project, TrainingImage } from '../projects/types';

export interface DisplayFilterSlot {
  /** The CSS filter for pictures, absent while there is none. */
  filter?: string;
  /** The hidden filter element the filter refers to. */
  defs: ReactNode;
}

export function useDisplayFilterSlot(): DisplayFilterSlot {
  const { filter, defs } = useDisplayFilter();
  return { filter: filter === 'none' ? undefined : filter, defs };
}

/** Toolbar tools after the mark buttons: quick counter, display adjustments, calibration badge. */
export function TrainingToolSlots({ image, url, showCalibration }: { project: Project; image: TrainingImage | null; url: string | null; showCalibration: boolean }) {
  return (
    <>
      <DisplayAdjustButton url={url} channelNames={image?.channelNames} />
      {showCalibration && image && <CalibrationBadge image={image} scope={TRAINING} />}
    </>
  );
}

/** The header's right side: the calibration button and the training export button. */
export function TrainingHeaderSlots({ image }: { project: Project; image: TrainingImage | null }) {
  return <CalibrationButton image={image} scope={TRAINING} />;
}

const TRAINING = { kind: 'training' } as const;
