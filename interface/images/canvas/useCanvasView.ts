// The view transform of a canvas: fitting, zooming, following the container's size, and
// one render per display frame however many pointer or wheel events arrive in it.

import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type RefObject } from 'react';
import { flushSync } from 'react-dom';
import { fitView, zoomAbout, type Size, type View, type XY } from './geometry';

/** Stable for the canvas's lifetime. */
export interface CanvasViewApi {
  /** The latest view, also between renders. */
  viewRef: RefObject<View>;
  sizeRef: RefObject<Size>;
  /** Shows a view chosen by the user (a pan or zoom): the view stops following the container. */
  setView: (view: View) => void;
  fit: () => void;
  zoomBy: (factor: number, about?: XY) => void;
  /** Renders once in the next frame, e.g. after a drag moved a provisional box. */
  requestFrame: () => void;
  /** Makes the next container resize fit the picture again. */
  followContainer: () => void;
}

const START_VIEW: View = { s: 1, tx: 0, ty: 0 };

export function useCanvasView(root: RefObject<HTMLElement | null>, img: Size, fitKey: unknown): { view: View; size: Size; api: CanvasViewApi } {
  const [view, setViewState] = useState<View>(START_VIEW);
  const [size, setSize] = useState<Size>({ width: 0, height: 0 });
  const [, setTick] = useState(0);
  const viewRef = useRef<View>(START_VIEW);
  const sizeRef = useRef<Size>({ width: 0, height: 0 });
  const imgRef = useRef(img);
  imgRef.current = img;
  const autoFit = useRef(true);
  const frame = useRef(0);

  const flush = useCallback(() => {
    frame.current = 0;
    flushSync(() => {
      setViewState(viewRef.current);
      setTick((t) => t + 1);
    });
  }, []);

  const requestFrame = useCallback(() => {
    if (frame.current === 0) frame.current = requestAnimationFrame(flush);
  }, [flush]);

  useEffect(() => () => cancelAnimationFrame(frame.current), []);

  const setView = useCallback(
    (next: View) => {
      autoFit.current = false;
      viewRef.current = next;
      requestFrame();
    },
    [requestFrame],
  );

  const fitNow = useCallback(() => {
    autoFit.current = true;
    // A container too small to fit into keeps the old view and fits once it grows.
    const next = fitView(sizeRef.current, imgRef.current);
    if (!next) return;
    viewRef.current = next;
    setViewState(next);
  }, []);

  const zoomBy = useCallback(
    (factor: number, about?: XY) => {
      const c = sizeRef.current;
      setView(zoomAbout(viewRef.current, factor, about ?? { x: c.width / 2, y: c.height / 2 }));
    },
    [setView],
  );

  useLayoutEffect(() => {
    const el = root.current;
    if (!el) return;
    const measure = () => {
      const next = { width: el.clientWidth, height: el.clientHeight };
      if (next.width === sizeRef.current.width && next.height === sizeRef.current.height) return;
      sizeRef.current = next;
      setSize(next);
      if (autoFit.current) fitNow();
    };
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    return () => observer.disconnect();
  }, [root, fitNow]);

  useLayoutEffect(fitNow, [fitKey, img.width, img.height, fitNow]);

  const followContainer = useCallback(() => {
    autoFit.current = true;
  }, []);

  const api = useMemo(
    () => ({ viewRef, sizeRef, setView, fit: fitNow, zoomBy, requestFrame, followContainer }),
    [setView, fitNow, zoomBy, requestFrame, followContainer],
  );
  return { view, size, api };
}
