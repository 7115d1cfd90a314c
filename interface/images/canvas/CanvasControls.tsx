// The small pieces drawn over the canvas: zoom controls, scale bar, the hidden-marks
// pill, resize handles and dashed draft outlines.

import { memo, type PointerEvent } from 'react';
import { Icon } from '../../ground/kit/Icon';
import type { IconName } from '../../ground/kit/icons';
import type { ScreenAction } from '../../ground/store';
import { Kbd } from '../../ground/kit/Kbd';
import { HANDLES, handlePoint, type ScreenRect } from './geometry';
import type { CanvasShape } from './paintShapes';
import { scaleBarFor } from './scaleBar';

/** Presses on floating controls must not start a pan or a drawing underneath. */
export const stopPress = (e: PointerEvent) => e.stopPropagation();

const ZOOM_TEXT_MIN_WIDTH = 560;

/** The canvas's view actions, published for the menu bar and drawn as its floating buttons. */
export interface CanvasViewActions {
  'view.zoomOut': ScreenAction;
  'view.zoomIn': ScreenAction;
  'view.fit': ScreenAction;
  /** Absent inside a dialog, which cannot go full screen. */
  'view.fullscreen': ScreenAction | false;
}

export function canvasViewActions(o: {
  full: boolean;
  inDialog: boolean;
  zoomOut: () => void;
  zoomIn: () => void;
  fit: () => void;
  setFull: (on: boolean) => void;
}): CanvasViewActions {
  return {
    'view.zoomOut': { label: 'Alejar (−)', enabled: true, run: o.zoomOut },
    'view.zoomIn': { label: 'Acercar (+)', enabled: true, run: o.zoomIn },
    'view.fit': { label: 'Ajustar a la ventana (0)', enabled: true, run: o.fit },
    'view.fullscreen': !o.inDialog && {
      label: o.full ? 'Salir de pantalla completa (F o Esc)' : 'Pantalla completa: solo la imagen (F)',
      enabled: true,
      checked: o.full,
      run: () => o.setFull(!o.full),
    },
  };
}

function ActionIconButton({ action, icon }: { action: ScreenAction; icon: IconName }) {
  return (
    <button type="button" className="btn btn-ghost btn-icon" title={action.label} aria-pressed={action.checked} onClick={action.run}>
      <Icon name={icon} />
    </button>
  );
}

export function ZoomControls({ scale, width, actions }: { scale: number; width: number; actions: CanvasViewActions }) {
  const full = actions['view.fullscreen'];
  return (
    <div className="ic-controls" onPointerDown={stopPress}>
      <ActionIconButton action={actions['view.zoomOut']} icon="zoomOut" />
      {width >= ZOOM_TEXT_MIN_WIDTH && <span className="ic-zoom num">{Math.round(scale * 100)} %</span>}
      <ActionIconButton action={actions['view.zoomIn']} icon="zoomIn" />
      <ActionIconButton action={actions['view.fit']} icon="fit" />
      {full && <ActionIconButton action={full} icon={full.checked ? 'shrink' : 'expand'} />}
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
  nw: 'nwse-resize',
  se: 'nwse-resize',
  ne: 'nesw-resize',
  sw: 'nesw-resize',
  n: 'ns-resize',
  s: 'ns-resize',
  e: 'ew-resize',
  w: 'ew-resize',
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
