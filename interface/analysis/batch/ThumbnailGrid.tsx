import { useLayoutEffect, useRef, useState, type ReactNode } from 'react';
import { drawnCells, GAP_PX, gridWindow } from './thumbGrid';

export interface ThumbnailGridProps {
  count: number;
  /** The cell at `index`, with its own key. */
  cell: (index: number) => ReactNode;
}

interface Size {
  width: number;
  height: number;
}

/**
 * A scrolling grid that draws only the rows in view and a few around them. Each drawn
 * thumbnail reads its picture when it mounts and releases it when it scrolls away, so
 * the image cache stays bounded whatever the batch's size. A thumbnail reached by Tab
 * scrolls into view, which draws the rows after it.
 */
export function ThumbnailGrid({ count, cell }: ThumbnailGridProps) {
  const scroller = useRef<HTMLDivElement>(null);
  const grid = useRef<HTMLDivElement>(null);
  // null until measured: the screen's first frame draws no cell, and the cells come in
  // the next one, so opening the screen is two short tasks rather than one long one.
  const [size, setSize] = useState<Size | null>(null);
  const [scrollTop, setScrollTop] = useState(0);
  const [rowHeight, setRowHeight] = useState<number | null>(null);

  useLayoutEffect(() => {
    const el = scroller.current;
    if (!el) return;
    const measure = () => {
      const style = getComputedStyle(el);
      const width = el.clientWidth - (parseFloat(style.paddingLeft) || 0) - (parseFloat(style.paddingRight) || 0);
      setSize((s) => (s && s.width === width && s.height === el.clientHeight ? s : { width, height: el.clientHeight }));
    };
    // Without layout (a hidden grid, a page without a renderer) there is nothing to wait for.
    if (el.clientWidth === 0 || typeof ResizeObserver === 'undefined') {
      measure();
      return;
    }
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    return () => observer.disconnect();
  }, []);

  const measure = { count, width: size?.width ?? 0, viewportHeight: size?.height ?? 0, rowHeight };
  const win = gridWindow({ ...measure, scrollTop });

  // A drawn row's real height replaces the estimate (again when the width changes it).
  // eslint-disable-next-line react-hooks/exhaustive-deps -- after every render, since any render may change the drawn row; equal heights set nothing
  useLayoutEffect(() => {
    const first = grid.current?.firstElementChild;
    const h = first instanceof HTMLElement ? first.offsetHeight : 0;
    if (h > 0 && h !== rowHeight) setRowHeight(h);
  });

  const { start, end } = size ? drawnCells(win, count) : { start: 0, end: 0 };
  const cells: ReactNode[] = [];
  for (let i = start; i < end; i++) cells.push(cell(i));
  return (
    <div
      ref={scroller}
      className="scroll"
      style={{ flex: 1, minHeight: 0 }}
      data-thumbnail-grid
      onScroll={(e) => {
        const top = e.currentTarget.scrollTop;
        // Only a change of the rows drawn draws again; scrolling within them changes nothing.
        const next = gridWindow({ ...measure, scrollTop: top });
        if (next.firstRow !== win.firstRow || next.endRow !== win.endRow) setScrollTop(top);
      }}
    >
      <div style={{ position: 'relative', height: win.totalHeight || undefined }}>
        <div
          ref={grid}
          style={{
            position: win.totalHeight ? 'absolute' : 'static',
            top: win.firstRow * win.rowStride,
            left: 0,
            right: 0,
            display: 'grid',
            gridTemplateColumns: win.totalHeight ? `repeat(${win.columns}, minmax(0, 1fr))` : 'repeat(auto-fill, minmax(132px, 1fr))',
            gap: GAP_PX,
          }}
        >
          {cells}
        </div>
      </div>
    </div>
  );
}
