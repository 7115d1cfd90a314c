import { useState } from 'react';
import type { ImportedImage } from '../../projects/types';
import { Icon } from '../../ground/kit';
import { useAppStore } from '../../ground/store';
import { useScreenActions } from '../../ground/useScreenActions';
import { effectivePixelSizeUm, formatPixelSize } from '../measure';
import { badgeTitle, currentImage, type CalibrationScope } from './calibrationModel';
import { CalibrationDialog } from './CalibrationDialog';
import './calibration.css';

export interface CalibrationOpenerProps {
  image?: Pick<ImportedImage, 'id'> | null;
  scope?: CalibrationScope | null;
}

/** The toolbar badge: the pixel size in effect for the image; opens the dialog. */
export function CalibrationBadge({ image, scope }: CalibrationOpenerProps) {
  const project = useAppStore((s) => s.project);
  const [open, setOpen] = useState(false);
  const current = project ? currentImage(project, image?.id) : null;
  const action = project && { label: badgeTitle(current, project), enabled: true, run: () => setOpen(true) };
  useScreenActions({ 'image.calibration': action });
  if (!project || !action) return null;
  const um = effectivePixelSizeUm(current ?? {}, project);
  return (
    <>
      <button type="button" className={`cal-badge${um === null ? ' cal-badge-none' : ''}`} title={action.label} onClick={action.run}>
        <Icon name="ruler" size={13} />
        {formatPixelSize(um)}
      </button>
      {open && <CalibrationDialog image={current} scope={scope} onClose={() => setOpen(false)} />}
    </>
  );
}

/** The header button "Calibración" of the training tab. */
export function CalibrationButton({ image, scope }: CalibrationOpenerProps) {
  const [open, setOpen] = useState(false);
  const action = { label: 'µm por píxel del proyecto y de las imágenes', enabled: true, run: () => setOpen(true) };
  useScreenActions({ 'image.calibration': action });
  return (
    <>
      <button type="button" className="btn btn-sm" title={action.label} onClick={action.run}>
        <Icon name="ruler" />
        Calibración
      </button>
      {open && <CalibrationDialog image={image} scope={scope} onClose={() => setOpen(false)} />}
    </>
  );
}
