// What the analysis image editor needs for the counting chamber: whether the panel shows,
// the grid's overlay for the canvas and the panel's content, every change audited.

import { useCallback, useMemo, useState, type ReactNode } from 'react';
import type { OverlayContext } from '../../images/canvas';
import { effectivePixelSizeUm } from '../../images/measure';
import type { Analysis, AnalysisImage, HemocytometerGrid, Label, Project } from '../../projects/types';
import { Icon } from '../../ground/kit/Icon';
import { Kbd } from '../../ground/kit/Kbd';
import { useAppStore } from '../../ground/store';
import { countHemocytometer, defaultGrid, fitGridToCalibration, readGrid, type ChamberCell, type HemocytometerResult } from './grid';
import { removedGridEditorText, removeGridWithUndo, setGrid } from './gridActions';
import { HemocytometerOverlay } from './HemocytometerOverlay';
import { HemocytometerPanel } from './HemocytometerPanel';

export interface UseHemocytometerArgs {
  project: Pick<Project, 'pixelSizeUm'>;
  analysis: Pick<Analysis, 'id' | 'locked'>;
  image: AnalysisImage;
  labels: readonly Label[];
  /** The select tool of an unlocked analysis: the grid answers the pointer. */
  interactive: boolean;
  /** The cells to count in place of the image's detections: a blind reference count's marks. */
  cells?: readonly ChamberCell[];
}

export interface HemocytometerTool {
  shown: boolean;
  toggle: () => void;
  setShown: (on: boolean) => void;
  grid: HemocytometerGrid | null;
  result: HemocytometerResult | null;
  /** For `ImageCanvas`'s `renderOverlay`; absent while the image has no grid. */
  renderOverlay?: (canvas: OverlayContext) => ReactNode;
  /** The side panel's content while shown. */
  panel: ReactNode;
}

export const NO_GRID_TEXT_EDITABLE = 'Esta imagen no tiene cuadrícula. Solo las imágenes donde la ubicás entran en el resumen de Resultados.';
export const NO_GRID_TEXT_LOCKED = 'Esta imagen no tiene cuadrícula y el análisis está bloqueado.';

export function useHemocytometer({ project, analysis, image, labels, interactive, cells }: UseHemocytometerArgs): HemocytometerTool {
  const grid = useMemo(() => readGrid(image.hemocytometer), [image.hemocytometer]);
  const [shown, setShown] = useState(grid !== null);
  const counted = cells ?? image.detections;
  const result = useMemo(() => (grid ? countHemocytometer(grid, counted) : null), [grid, counted]);
  const locked = !!analysis.locked;
  const get = useAppStore.getState;

  const change = useCallback((next: HemocytometerGrid | null) => setGrid(get, analysis.id, image.id, next), [get, analysis.id, image.id]);
  const toggle = useCallback(() => setShown((s) => !s), []);
  const pixelSizeUm = effectivePixelSizeUm(image, project);

  const fit = () => {
    if (!grid || !pixelSizeUm) return;
    const fitted = fitGridToCalibration(grid, pixelSizeUm, image);
    if ('error' in fitted) get().toast(fitted.error, 'error');
    else change(fitted.grid);
  };

  let panel: ReactNode = null;
  if (shown && grid && result) {
    panel = (
      <HemocytometerPanel
        grid={grid}
        result={result}
        labels={labels}
        readOnly={locked}
        onChange={change}
        onClose={() => setShown(false)}
        onRemove={() => removeGridWithUndo(get, analysis.id, image.id, removedGridEditorText(image.name))}
        onFitToCalibration={pixelSizeUm ? fit : undefined}
      />
    );
  } else if (shown) {
    const sized = image.width > 0 && image.height > 0;
    panel = (
      <div className="hc-panel" aria-label="Cámara de Neubauer">
        <div className="hc-panel-head">
          <h3>Cámara de Neubauer</h3>
          <Kbd>N</Kbd>
          <button type="button" className="btn btn-ghost btn-icon btn-sm" aria-label="Ocultar cámara de Neubauer" onClick={() => setShown(false)}>
            <Icon name="close" size={14} />
          </button>
        </div>
        <div className="muted">{locked ? NO_GRID_TEXT_LOCKED : NO_GRID_TEXT_EDITABLE}</div>
        {!locked && (
          <button type="button" className="btn btn-primary btn-sm" disabled={!sized} onClick={() => change(defaultGrid(image, labels))}>
            Usar cámara en esta imagen
          </button>
        )}
      </div>
    );
  }

  const renderOverlay =
    grid && result
      ? (canvas: OverlayContext) => (
          <HemocytometerOverlay canvas={canvas} grid={grid} result={result} interactive={interactive && !locked} onChange={change} />
        )
      : undefined;

  return { shown, toggle, setShown, grid, result, renderOverlay, panel };
}
