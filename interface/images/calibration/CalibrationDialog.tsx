import { useState } from 'react';
import type { ImportedImage } from '../../projects/types';
import { Modal } from '../../ground/kit';
import { useAppStore } from '../../ground/store';
import { useImageUrl } from '../useImageUrl';
import { effectivePixelSizeUm, formatMeasure, formatPixelSize } from '../measure';
import {
  currentImage,
  formatMicronsInput,
  imageLock,
  lockedMessage,
  pixelSizeSource,
  scopeImages,
  texts,
  type CalibrationScope,
} from './calibrationModel';
import { MeasureSection } from './MeasureSection';
import { useCalibrationActions } from './useCalibrationActions';
import { ValueBox } from './ValueBox';
import './calibration.css';

export interface CalibrationDialogProps {
  /** The image to measure on and to calibrate on its own; absent for the project value alone. */
  image?: Pick<ImportedImage, 'id'> | null;
  scope?: CalibrationScope | null;
  onClose: () => void;
}

const INTRO =
  'Con µm por píxel la app informa tamaño de célula (µm, µm²), densidad (células/mm²) y muestra una barra de escala. ' +
  'Los TIFF de ImageJ, OME o con resolución en cm traen la calibración y se lee al importar.';

function imageDetail(image: ImportedImage, um: number | null, source: ReturnType<typeof pixelSizeSource>): string {
  const now = um === null ? 'Sin calibrar' : `${formatPixelSize(um)} (${source === 'image' ? 'propia de la imagen' : 'del proyecto'})`;
  const field = um === null ? '' : ` · campo ${formatMeasure((image.width * um) / 1000)}×${formatMeasure((image.height * um) / 1000)} mm`;
  return `Ahora: ${now} · ${image.width}×${image.height} px${field}`;
}

export function CalibrationDialog({ image: given, scope, onClose }: CalibrationDialogProps) {
  const project = useAppStore((s) => s.project);
  const actions = useCalibrationActions(scope);
  const [projectText, setProjectText] = useState<number | null>(null);
  const image = project ? currentImage(project, given?.id) : null;
  const url = useImageUrl(project?.id, image?.id);
  if (!project) return null;

  const um = image ? effectivePixelSizeUm(image, project) : null;
  const lock = imageLock(project, scope, image?.id);
  const inScope = scopeImages(project, scope);
  const scopeWide = inScope.length > 1 && scope;

  return (
    <Modal title="Calibración" onClose={onClose} width={760}>
      <div className="cal-dialog">
        <p className="muted">{INTRO}</p>
        {lock && <p className="banner cal-locked">{lockedMessage(lock)}</p>}
        <div className="cal-boxes">
          <ValueBox
            title="Proyecto (por defecto)"
            detail="Se usa en las imágenes que no tienen calibración propia."
            fieldLabel="µm por píxel del proyecto"
            placeholder="0,325"
            value={project.pixelSizeUm}
            onSave={(v) => actions.setProject(v)}
            onClear={project.pixelSizeUm !== undefined ? () => actions.setProject(null) : undefined}
            onText={setProjectText}
          />
          {image && (
            <ValueBox
              title={image.name}
              detail={imageDetail(image, um, pixelSizeSource(image, project))}
              fieldLabel="µm por píxel de la imagen"
              placeholder={formatMicronsInput(project.pixelSizeUm) || '0,325'}
              value={image.pixelSizeUm}
              disabled={!!lock}
              onSave={(v) => actions.setImage(image, v)}
              onClear={image.pixelSizeUm !== undefined ? () => actions.setImage(image, null) : undefined}
              clearTitle="Volver a usar la calibración del proyecto"
            />
          )}
        </div>
        {image ? (
          <MeasureSection
            image={image}
            url={url}
            pixelSizeUm={um}
            actions={(measured) => (
              <>
                <button
                  type="button"
                  className="btn btn-primary"
                  disabled={measured === null || !!lock}
                  onClick={() => measured !== null && actions.setImage(image, measured)}
                >
                  Aplicar a esta imagen
                </button>
                {scopeWide && (
                  <button
                    type="button"
                    className="btn"
                    disabled={measured === null || !!lock}
                    onClick={() => measured !== null && actions.applyToScope(measured)}
                  >
                    {texts.scopeButton(inScope.length, scope)}
                  </button>
                )}
                <button type="button" className="btn" disabled={measured === null} onClick={() => measured !== null && actions.setProject(measured)}>
                  Usar como valor del proyecto
                </button>
              </>
            )}
          />
        ) : (
          <div className="cal-no-image">
            <p className="muted">Abrí una imagen para medir la calibración sobre ella.</p>
            {scopeWide && projectText !== null && (
              <div className="cal-actions">
                <button type="button" className="btn" disabled={!!lock} onClick={() => actions.applyToScope(projectText)}>
                  {`Aplicar ${formatPixelSize(projectText)} a las ${inScope.length} imágenes`}
                </button>
              </div>
            )}
          </div>
        )}
      </div>
    </Modal>
  );
}
