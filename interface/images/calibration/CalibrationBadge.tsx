import { useState } from 'react';
import type { ImportedImage } from '../../projects/types';
import { Icon } from '../../ground/kit';
import { useAppStore } from '../../ground/store';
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
  if (!project) return null;
  const current = currentImage(project, image?.id);
  const um = effectivePixelSizeUm(current ?? {}, project);
  return (
    <>
      <button
        type="button"
        className={`cal-badge${um === null ? ' cal-badge-none' : ''}`}
        title={badgeTitle(current, project)}
        onClick={() => setOpen(true)}
      >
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
  return (
    <>
      <button type="button" className="btn btn-sm" title="µm por píxel del proyecto y de las imágenes" onClick={() => setOpen(true)}>
        <Icon name="ruler" />
        Calibración
      </button>
      {open && <CalibrationDialog image={image} scope={scope} onClose={() => setOpen(false)} />}
    </>
  );
}
