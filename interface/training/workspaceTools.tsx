// The image-workspace tools the training screen hosts: display adjustments, calibration,
// the quick counter's button, and the place of the training export.

import type { ReactNode } from 'react';
import { CalibrationBadge, CalibrationButton, type CalibrationScope } from '../images/calibration';
import { DisplayAdjustButton, useDisplayFilter } from '../images/display';
import type { TrainingImage } from '../projects/types';
import { TrainingExportButton } from '../results/exportMenus';
import { QuickCountToolButton } from '../images/workspace';
import type { ScreenAction } from '../ground/store';
import { useAppStore } from '../ground/store';

export const TRAINING_SCOPE: CalibrationScope = { kind: 'training' };

export interface CanvasDisplayFilter {
  /** The CSS filter for pictures, absent while the settings are neutral. */
  filter?: string;
  /** The hidden filter element the filter refers to. */
  defs: ReactNode;
}

export function useCanvasDisplayFilter(): CanvasDisplayFilter {
  const { filter, defs } = useDisplayFilter();
  return { filter: filter === 'none' ? undefined : filter, defs };
}

interface ToolbarToolsProps {
  image: TrainingImage | null;
  url: string | null;
  narrow: boolean;
  showCalibration: boolean;
  quickCount: ScreenAction;
}

/** Toolbar tools after the mark buttons: quick counter, display adjustments, calibration badge. */
export function TrainingToolbarTools({ image, url, narrow, showCalibration, quickCount }: ToolbarToolsProps) {
  return (
    <>
      <QuickCountToolButton action={quickCount} narrow={narrow} />
      <DisplayAdjustButton url={url} channelNames={image?.channelNames} />
      {showCalibration && <CalibrationBadge image={image} scope={TRAINING_SCOPE} />}
    </>
  );
}

/** The header's right side: the calibration button, then the export of the marked examples. */
export function TrainingHeaderTools({ image }: { image: TrainingImage | null }) {
  return (
    <>
      <CalibrationButton image={image} scope={TRAINING_SCOPE} />
      <TrainingExportMount />
    </>
  );
}

function TrainingExportMount() {
  const project = useAppStore((s) => s.project);
  return project ? <TrainingExportButton project={project} /> : null;
}
