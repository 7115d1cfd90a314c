import { describe, expect, it } from 'vitest';
import { drawnCells, gridColumns, gridWindow, OVERSCAN_ROWS, UNMEASURED_CELLS } from './thumbGrid';

describe('the thumbnail grid draws only what is near the view', () => {
  it.each([
    { width: 131, columns: 1 },
    { width: 132, columns: 1 },
    { width: 274, columns: 2 },
    { width: 1000, columns: 7 },
  ])('$width px wide holds $columns columns of at least 132 px', ({ width, columns }) => {
    expect(gridColumns(width)).toBe(columns);
  });

  // 5000 images, 7 columns of rows 190 px high (200 with the gap), a view 800 px high.
  const big = { count: 5000, width: 1000, viewportHeight: 800, rowHeight: 190 };
  it.each([
    { name: 'at the top', scrollTop: 0, firstRow: 0, endRow: 4 + OVERSCAN_ROWS },
    { name: 'in the middle', scrollTop: 100_000, firstRow: 500 - OVERSCAN_ROWS, endRow: 504 + OVERSCAN_ROWS },
    { name: 'part-way into a row', scrollTop: 100_050, firstRow: 500 - OVERSCAN_ROWS, endRow: 505 + OVERSCAN_ROWS },
    { name: 'at the end', scrollTop: 142_050, firstRow: 710 - OVERSCAN_ROWS, endRow: 715 },
    { name: 'past the end (an elastic scroll)', scrollTop: 200_000, firstRow: 998, endRow: 998 },
  ])('$name', ({ scrollTop, firstRow, endRow }) => {
    const win = gridWindow({ ...big, scrollTop });
    expect([win.columns, win.firstRow, win.endRow, win.rowStride]).toEqual([7, firstRow, endRow, 200]);
    expect(win.totalHeight).toBe(715 * 200 - 10);
    const { start, end } = drawnCells(win, big.count);
    expect(end - start).toBeLessThanOrEqual(10 * 7);
    expect(end).toBeLessThanOrEqual(5000);
  });

  it('the last row may be partial', () => {
    const win = gridWindow({ ...big, scrollTop: 142_050 });
    expect(drawnCells(win, 5000)).toEqual({ start: 708 * 7, end: 5000 });
  });

  it('before the grid has a size, a first screenful is drawn', () => {
    const win = gridWindow({ count: 5000, width: 0, viewportHeight: 0, scrollTop: 0, rowHeight: null });
    expect(drawnCells(win, 5000)).toEqual({ start: 0, end: UNMEASURED_CELLS });
    expect(drawnCells(gridWindow({ count: 3, width: 0, viewportHeight: 0, scrollTop: 0, rowHeight: null }), 3)).toEqual({ start: 0, end: 3 });
  });
});
