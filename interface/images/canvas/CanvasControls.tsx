// The small pieces drawn over the canvas: zoom controls, scale bar, the hidden-marks
// pill, resize handles and dashed draft outlines.

import { memo, type PointerEvent } from 'react';
import { Icon } from '../../ground/kit/Icon';
import { Kbd } from '../../ground/kit/Kbd';
import { HANDLES, handlePoint, type ScreenRect } from './geometry';
import type { CanvasShape } from './paintShapes';
import { scaleBarFor } from './scaleBar';

/** Presses on floating controls must not start a pan or a drawing underneath. */
export const stopPress = (e: PointerEvent) => e.stopPropagation();

const ZOOM_TEXT_MIN_WIDTH = 560;

interface ZoomControlsProps {
  scale: number;
  width: number;
  inDialog: boolean;
  fullscreen: boolean;
  onZoomOut: () => void;
  onZoomIn: () => void;
  onFit: () => void;
  onFullscreen: () => void;
}

export function ZoomControls({ scale, width, inDialog, fullscreen, onZoomOut, onZoomIn, onFit, onFullscreen }: ZoomControlsProps) {
  return (
    <div className="ic-controls" onPointerDown={stopPress}>
      <button type="button" className="btn btn-ghost btn-icon" title="Alejar (−)" onClick={onZoomOut}>
        <Icon name="zoomOut" />
      </button>
      {width >= ZOOM_TEXT_MIN_WIDTH && <span className="ic-zoom num">{Math.round(scale * 100)} %</span>}
      <button type="button" className="btn btn-ghost btn-icon" title="Acercar (+)" onClick={onZoomIn}>
        <Icon name="zoomIn" />
      </button>
      <button type="button" className="btn btn-ghost btn-icon" title="Ajustar a la ventana (0)" onClick={onFit}>
        <Icon name="fit" />
      </button>
      {!inDialog && (
        <button
          type="button"
          className="btn btn-ghost btn-icon"
          title={fullscreen ? 'Salir de pantalla completa (F o Esc)' : 'Pantalla completa: solo la imagen (F)'}
          aria-pressed={fullscreen}
          onClick={onFullscreen}
        >
          <Icon name={fullscreen ? 'shrink' : 'expand'} />
        </button>
      )}
    </div>
  );
}

export function ScaleBar({ pixelSizeUm, scale }: { pixelSizeUm: number; scale: number }) {
  const bar = scaleBarFor(pixelSizeUm, scale);
  if (!bar) return null;
  return (
    <div className="ic-scalebar" aria-label={`Barra de escala: ${bar.label}`}>
      <span>{bar.label}</span>
      <div className="ic-scalebar-bar" style={{ width: bar.widthPx }} />
    </div>
  );
}

export function HiddenMarksPill() {
  return (
    <div className="ic-pill">
      Marcas ocultas · <Kbd>H</Kbd> las muestra
    </div>
  );
}

const HANDLE_CURSOR: Record<string, string> = {
  nw: 'nwse-resize', se: 'nwse-resize', ne: 'nesw-resize', sw: 'nesw-resize', n: 'ns-resize', s: 'ns-resize', e: 'ew-resize', w: 'ew-resize',
};

export const ResizeHandles = memo(function ResizeHandles({ rect }: { rect: ScreenRect }) {
  return (
    <>
      {HANDLES.map((h) => {
        const p = handlePoint(rect, h);
        return (
          <div
            key={h}
            className="ic-handle"
            data-handle={h}
            aria-label={`Redimensionar ${h}`}
            style={{ left: p.x - 4, top: p.y - 4, cursor: HANDLE_CURSOR[h] }}
          />
        );
      })}
    </>
  );
});

export function DraftOutline({ rect, ellipse, className }: { rect: ScreenRect; ellipse: boolean; className: string }) {
  return (
    <div
      className={className}
      style={{ left: rect.left, top: rect.top, width: rect.width, height: rect.height, borderRadius: ellipse ? '50%' : 0 }}
    />
  );
}

/** The shape being moved or resized, drawn on its own so the painted layer stays as it is until the drag ends. */
export function LiveShape({ shape, rect, selected }: { shape: CanvasShape | undefined; rect: ScreenRect; selected: boolean }) {
  if (!shape) return null;
  return (
    <div
      className="ic-live"
      style={{
        left: rect.left - 2,
        top: rect.top - 2,
        width: rect.width + 4,
        height: rect.height + 4,
        borderColor: shape.color,
        borderStyle: shape.dashed ? 'dashed' : 'solid',
        borderRadius: shape.shape === 'ellipse' ? '50%' : 0,
        opacity: shape.faded ? 0.35 : 1,
        boxShadow: selected ? '0 0 0 2px #fff, 0 0 0 3px rgba(0,0,0,0.75)' : undefined,
      }}
    />
  );
}
