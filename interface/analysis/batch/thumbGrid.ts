// Which thumbnails of a batch's grid are drawn: only the rows in view and a few beyond
// them, so a batch of thousands of images reads and draws only what the user can see.

/** Cells at least this wide, as many as fit; this gap between cells and rows. */
export const MIN_CELL_PX = 132;
export const GAP_PX = 10;
/** Rows drawn beyond each edge of the view: Tab and a short scroll find them ready. */
export const OVERSCAN_ROWS = 2;
/** Before the grid has a size (its first frame, or a page without layout), this many cells are drawn. */
export const UNMEASURED_CELLS = 48;

export function gridColumns(width: number): number {
  return Math.max(1, Math.floor((width + GAP_PX) / (MIN_CELL_PX + GAP_PX)));
}

/** The row height before one is measured: a square picture plus the name and status lines. */
export function estimatedRowHeight(width: number, columns: number): number {
  const cell = (width - GAP_PX * (columns - 1)) / columns;
  return Math.max(1, Math.round(cell + 50));
}

export interface GridWindow {
  columns: number;
  /** The rows drawn: from `firstRow` up to, not including, `endRow`. */
  firstRow: number;
  endRow: number;
  /** The height of every row, the gap included. */
  rowStride: number;
  /** The height of the whole grid, every row counted. */
  totalHeight: number;
}

export interface GridMeasure {
  count: number;
  width: number;
  viewportHeight: number;
  scrollTop: number;
  /** A drawn row's height when known, else null. */
  rowHeight: number | null;
}

export function gridWindow({ count, width, viewportHeight, scrollTop, rowHeight }: GridMeasure): GridWindow {
  if (width <= 0 || viewportHeight <= 0) {
    const shown = Math.min(count, UNMEASURED_CELLS);
    return { columns: 1, firstRow: 0, endRow: shown, rowStride: 0, totalHeight: 0 };
  }
  const columns = gridColumns(width);
  const rows = Math.ceil(count / columns);
  const rowStride = (rowHeight ?? estimatedRowHeight(width, columns)) + GAP_PX;
  const top = Math.max(0, scrollTop);
  const firstRow = Math.max(0, Math.floor(top / rowStride) - OVERSCAN_ROWS);
  const endRow = Math.min(rows, Math.ceil((top + viewportHeight) / rowStride) + OVERSCAN_ROWS);
  return { columns, firstRow, endRow: Math.max(firstRow, endRow), rowStride, totalHeight: Math.max(0, rows * rowStride - GAP_PX) };
}

/** The indexes of the cells drawn by a window over `count` cells. */
export function drawnCells(window: GridWindow, count: number): { start: number; end: number } {
  return { start: Math.min(count, window.firstRow * window.columns), end: Math.min(count, window.endRow * window.columns) };
}
