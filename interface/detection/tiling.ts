// Large microscope photos lose small cells when shrunk to the size a vision model accepts,
// so they are cut into overlapping tiles sent at full resolution.

import type { TilingSettings } from '../projects/types';

export interface Tile {
  index: number;
  row: number;
  col: number;
  x: number;
  y: number;
  w: number;
  h: number;
}

export interface Span {
  start: number;
  len: number;
}

export const defaultTiling: TilingSettings = { mode: 'auto', tileSize: 1536, overlap: 0.15 };

const MIN_TILE_SIDE = 256;
const MIN_OVERLAP = 0.05;
const MAX_OVERLAP = 0.3;
// Keeps a span count that divides the axis exactly from gaining a needless extra span
// through floating-point error in the quotient.
const COUNT_TOLERANCE = 1e-9;

export function needsTiling(w: number, h: number, tiling: TilingSettings = defaultTiling): boolean {
  const longer = Math.max(w, h);
  if (tiling.mode === 'off') return false;
  if (tiling.mode === 'fixed') return longer > tiling.tileSize;
  return longer > 1.5 * tiling.tileSize;
}

export function axisTiles(length: number, tile: number, overlap: number): Span[] {
  if (length <= tile) return [{ start: 0, len: length }];
  const n = Math.max(2, Math.ceil((length - tile * overlap) / (tile * (1 - overlap)) - COUNT_TOLERANCE));
  // round(k · (length − tile) / (n − 1)), halves upward, in whole numbers: a step in
  // floating point puts an exact half just below it (13715.4999… for 13715.5).
  const span = length - tile;
  const gaps = n - 1;
  return Array.from({ length: n }, (_, k) => {
    const twice = 2 * k * span + gaps;
    return { start: (twice - (twice % (2 * gaps))) / (2 * gaps), len: tile };
  });
}

export function planTiles(w: number, h: number, tiling: TilingSettings = defaultTiling): Tile[] {
  if (!needsTiling(w, h, tiling)) return [{ index: 0, row: 0, col: 0, x: 0, y: 0, w, h }];
  const t = Math.max(MIN_TILE_SIDE, Math.round(tiling.tileSize));
  // A hand-edited record could hold a non-number; the default keeps the grid computable.
  const rawOverlap = Number.isFinite(tiling.overlap) ? tiling.overlap : defaultTiling.overlap;
  const o = Math.min(MAX_OVERLAP, Math.max(MIN_OVERLAP, rawOverlap));
  const cols = axisTiles(w, t, o);
  const rows = axisTiles(h, t, o);
  const tiles: Tile[] = [];
  rows.forEach((r, row) => {
    cols.forEach((c, col) => {
      tiles.push({ index: tiles.length, row, col, x: c.start, y: r.start, w: c.len, h: r.len });
    });
  });
  return tiles;
}
