// The one view of a stored picture with shapes on it: zoom, pan, drawing, moving and
// resizing, click counting, scale bar and full screen. It knows nothing of labels or
// records: hosts pass plain shapes and receive plain boxes back.

import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import type { Shape } from '../../projects/types';
import type { CanvasKeyAction } from './canvasKeys';
import { canvasViewActions, DraftOutline, HiddenMarksPill, LiveShape, ResizeHandles, ScaleBar, stopPress, ZoomControls } from './CanvasControls';
import {
  boxToScreen,
  showsHandles,
  toFrac,
  toScreen,
  wheelZoomFactor,
  ZOOM_STEP_IN,
  ZOOM_STEP_OUT,
  type FracPoint,
  type PlainBox,
  type ScreenPoint,
  type ScreenRect,
  type Size,
} from './geometry';
import type { CanvasShape } from './paintShapes';
import type { CanvasTool } from './pointer';
import { useCanvasKeys } from './useCanvasKeys';
import { useCanvasPointer } from './useCanvasPointer';
import { useCanvasView } from './useCanvasView';
import { useScreenActions } from '../../ground/useScreenActions';
import { useShapeLayer } from './useShapeLayer';
import './canvas.css';

/** What `renderOverlay` gets: conversions between container pixels and picture fractions. */
export interface OverlayContext {
  toScreen: (p: FracPoint) => ScreenPoint;
  /** Container pixels to fractions of the picture. */
  toImg: (p: ScreenPoint) => FracPoint;
  /** Client (viewport) coordinates of a pointer event to container pixels. */
  fromClient: (clientX: number, clientY: number) => ScreenPoint;
  scale: number;
  imgW: number;
  imgH: number;
}

export interface ImageCanvasProps {
  src: string | null | undefined;
  imgW: number;
  imgH: number;
  shapes?: readonly CanvasShape[];
  tool: CanvasTool;
  selectedId?: string | null;
  onSelect?: (id: string | null) => void;
  onCreate?: (box: PlainBox, shape: Shape) => void;
  onCommit?: (id: string, box: PlainBox) => void;
  onDrawStart?: () => void;
  pending?: { box: PlainBox; shape: Shape } | null;
  renderPending?: (rect: ScreenRect, container: Size) => ReactNode;
  fitKey?: unknown;
  showTags?: boolean;
  /** A CSS filter for the picture, e.g. a display filter's url(#id). */
  imageFilter?: string;
  renderOverlay?: (ctx: OverlayContext) => ReactNode;
  /** Micrometres per picture pixel; turns the scale bar on. */
  pixelSizeUm?: number | null;
  fullscreen?: boolean;
  onFullscreenChange?: (on: boolean) => void;
  fullscreenHud?: ReactNode;
  /** Side of the point tool's square, in picture pixels. */
  pointSize?: number;
  pointColor?: string;
  onPoint?: (box: PlainBox) => void;
  onPointHit?: (id: string) => void;
  onPointRemove?: (id: string) => void;
  children?: ReactNode;
}

const NO_SHAPES: readonly CanvasShape[] = [];
const PIXELATED_ABOVE = 2.5;

export function ImageCanvas(props: ImageCanvasProps) {
  const { src, imgW, imgH, tool, pending = null, showTags = true, pointSize = 0, pointColor = '#fff' } = props;
  const shapes = props.shapes ?? NO_SHAPES;
  const selectedId = props.selectedId ?? null;
  const rootRef = useRef<HTMLDivElement>(null);
  const canvasRef = useRef<HTMLCanvasElement>(null);
  const cursorRef = useRef<HTMLDivElement>(null);
  const img: Size = useMemo(() => ({ width: imgW, height: imgH }), [imgW, imgH]);
  const { view, size, api } = useCanvasView(rootRef, img, props.fitKey);

  const [ownFull, setOwnFull] = useState(false);
  const full = props.fullscreen ?? ownFull;
  const [hidden, setHidden] = useState(false);
  const [spaceHeld, setSpaceHeld] = useState(false);
  const space = useRef(false);
  const [inDialog, setInDialog] = useState(false);
  useLayoutEffect(() => setInDialog(!!rootRef.current?.closest('[role="dialog"]')), []);

  const movePointCursor = useCallback(() => {
    const el = cursorRef.current;
    const p = pointer.current;
    if (!el) return;
    el.style.display = p ? 'block' : 'none';
    if (p) el.style.transform = `translate(${p.x}px, ${p.y}px) translate(-50%, -50%)`;
    // eslint-disable-next-line react-hooks/exhaustive-deps -- `pointer` is the pointer hook's ref, the same object for the canvas's life, and is declared below
  }, []);

  const pointerApi = useCanvasPointer(
    rootRef,
    img,
    api,
    {
      tool,
      shapes,
      selectedId,
      pointSize,
      marksHidden: hidden,
      hasPicture: !!src,
      onSelect: props.onSelect,
      onCreate: props.onCreate,
      onCommit: props.onCommit,
      onDrawStart: props.onDrawStart,
      onPoint: props.onPoint,
      onPointHit: props.onPointHit,
      onPointRemove: props.onPointRemove,
    },
    space,
    movePointCursor,
  );
  const { drag, provisional, hoveredId, pointer } = pointerApi;

  // Entering or leaving full screen resizes the container: the picture fits it again.
  useLayoutEffect(() => api.followContainer(), [full, api]);

  const { fullscreen, onFullscreenChange } = props;
  const setFull = useCallback(
    (on: boolean) => {
      if (fullscreen === undefined) setOwnFull(on);
      onFullscreenChange?.(on);
    },
    [fullscreen, onFullscreenChange],
  );

  const act = useRef<(a: CanvasKeyAction) => void>(() => undefined);
  act.current = (a) => {
    if (a === 'fit') api.fit();
    else if (a === 'zoomIn') api.zoomBy(ZOOM_STEP_IN);
    else if (a === 'zoomOut') api.zoomBy(ZOOM_STEP_OUT);
    else if (a === 'hideMarks') setHidden((h) => !h);
    else if (a === 'leaveFullscreen') setFull(false);
  };
  const viewActions = canvasViewActions({
    full,
    inDialog,
    zoomOut: () => api.zoomBy(ZOOM_STEP_OUT),
    zoomIn: () => api.zoomBy(ZOOM_STEP_IN),
    fit: api.fit,
    setFull,
  });
  // A canvas inside a dialog is the dialog's own: the menu bar acts on the screen's canvas.
  useScreenActions(inDialog ? {} : viewActions);
  useCanvasKeys(rootRef, { full, hostHoldsEscape: pending !== null || selectedId !== null }, act, space, setSpaceHeld);

  // React's wheel handlers are passive, so the page would scroll as well as zoom.
  useEffect(() => {
    const el = rootRef.current;
    if (!el) return;
    const onWheel = (e: WheelEvent) => {
      if ((e.target as Element).closest('.ic-float, .ic-controls')) return;
      e.preventDefault();
      const r = el.getBoundingClientRect();
      api.zoomBy(wheelZoomFactor(e.deltaY, e.deltaMode, e.ctrlKey), { x: e.clientX - r.left, y: e.clientY - r.top });
    };
    el.addEventListener('wheel', onWheel, { passive: false });
    return () => el.removeEventListener('wheel', onWheel);
  }, [api]);

  const d = drag.current;
  const box = provisional.current;
  const liveId = box && d && (d.kind === 'move' || d.kind === 'resize') ? d.id : null;
  useShapeLayer(canvasRef, api.viewRef, {
    view,
    size,
    img,
    shapes,
    selectedId,
    hoveredId,
    showTags,
    visible: !hidden && !!src,
    skipId: liveId,
  });

  const selectedShape = selectedId ? shapes.find((s) => s.id === selectedId) : undefined;
  const selectedBox = selectedShape && d && d.kind !== 'pan' && d.kind !== 'draw' && box && d.id === selectedShape.id ? box : selectedShape;
  const selectedRect = selectedBox && !hidden ? boxToScreen(view, img, selectedBox) : null;
  const pendingRect = pending ? boxToScreen(view, img, pending.box) : null;
  const cursor =
    d?.kind === 'pan' ? 'grabbing' : spaceHeld || tool === 'view' ? 'grab' : tool === 'select' ? (hoveredId ? 'move' : 'default') : 'crosshair';
  const pointDiameter = pointSize * view.s;
  const showPointCursor = tool === 'point' && !spaceHeld && pointDiameter > 2 && !!src;
  const overlay: OverlayContext = {
    toScreen: (p) => toScreen(view, img, p),
    toImg: (p) => toFrac(view, img, p),
    fromClient: (x, y) => {
      const r = rootRef.current!.getBoundingClientRect();
      return { x: x - r.left, y: y - r.top } as ScreenPoint;
    },
    scale: view.s,
    imgW,
    imgH,
  };

  return (
    <div
      ref={rootRef}
      className={full ? 'ic-root ic-full' : 'ic-root'}
      style={{ cursor }}
      onPointerDown={pointerApi.onPointerDown}
      onPointerMove={pointerApi.onPointerMove}
      onPointerUp={pointerApi.onPointerUp}
      onPointerCancel={pointerApi.onPointerUp}
      onPointerLeave={pointerApi.onPointerLeave}
      onContextMenu={(e) => e.preventDefault()}
    >
      {src ? (
        <img
          className="ic-picture"
          src={src}
          alt=""
          draggable={false}
          width={imgW}
          height={imgH}
          style={{
            transform: `translate(${view.tx}px, ${view.ty}px) scale(${view.s})`,
            filter: props.imageFilter && props.imageFilter !== 'none' ? props.imageFilter : undefined,
            imageRendering: view.s > PIXELATED_ABOVE ? 'pixelated' : 'auto',
          }}
        />
      ) : (
        <div className="ic-loading">
          <div className="spinner" />
        </div>
      )}
      <canvas ref={canvasRef} className="ic-shapes" />
      {liveId && box && !hidden && (
        <LiveShape shape={shapes.find((x) => x.id === liveId)} rect={boxToScreen(view, img, box)} selected={liveId === selectedId} />
      )}
      {props.renderOverlay && src && <div className="ic-overlay">{props.renderOverlay(overlay)}</div>}
      {d?.kind === 'draw' && box && <DraftOutline rect={boxToScreen(view, img, box)} ellipse={d.shape === 'ellipse'} className="ic-draft" />}
      {pendingRect && <DraftOutline rect={pendingRect} ellipse={pending!.shape === 'ellipse'} className="ic-draft" />}
      {tool === 'select' && selectedRect && showsHandles(selectedRect) && <ResizeHandles rect={selectedRect} />}
      {showPointCursor && (
        <div
          ref={cursorRef}
          className="ic-point-cursor"
          style={{ width: pointDiameter, height: pointDiameter, borderColor: pointColor, display: pointer.current ? 'block' : 'none' }}
        />
      )}
      {hidden && shapes.length > 0 && <HiddenMarksPill />}
      {src && props.pixelSizeUm ? <ScaleBar pixelSizeUm={props.pixelSizeUm} scale={view.s} /> : null}
      {pendingRect && props.renderPending && (
        <div className="ic-float" onPointerDown={stopPress}>
          {props.renderPending(pendingRect, size)}
        </div>
      )}
      {props.children && (
        <div className="ic-float" onPointerDown={stopPress}>
          {props.children}
        </div>
      )}
      {full && props.fullscreenHud && (
        <div className="ic-float" onPointerDown={stopPress}>
          {props.fullscreenHud}
        </div>
      )}
      <ZoomControls scale={view.s} width={size.width} actions={viewActions} />
    </div>
  );
}
