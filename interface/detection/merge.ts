// Merges the detections of overlapping tiles into one list for the whole image: cut copies
// near a seam give way to the neighbour's whole view, pieces split by seams are joined,
// and duplicates from the overlap bands are suppressed, preferring the tile that owns the
// cell's centre.

import type { Detection } from '../projects/types';
import type { Tile } from './tiling';

export interface TileResult {
  tile: Tile;
  detections: Detection[];
}

/** A detection in image pixels during the merge. */
export interface WorkingBox {
  detection: Detection;
  tile: Tile;
  x0: number;
  y0: number;
  x1: number;
  y1: number;
  joined: boolean;
}

export type TileGrid = Map<string, Tile>;

const JOIN_MIN_OVERLAP = 0.5;
const IOU_LIMIT = 0.4;
const CONTAINED_LIMIT = 0.7;
const MISSING_CONFIDENCE = 0.5;

function gridKey(row: number, col: number): string {
  return `${row},${col}`;
}

export function tileGrid(tiles: Iterable<Tile>): TileGrid {
  const grid: TileGrid = new Map();
  for (const tile of tiles) grid.set(gridKey(tile.row, tile.col), tile);
  return grid;
}

interface Neighbours {
  left?: Tile;
  right?: Tile;
  above?: Tile;
  below?: Tile;
}

function neighboursOf(tile: Tile, grid: TileGrid): Neighbours {
  return {
    right: grid.get(gridKey(tile.row, tile.col + 1)),
    left: grid.get(gridKey(tile.row, tile.col - 1)),
    below: grid.get(gridKey(tile.row + 1, tile.col)),
    above: grid.get(gridKey(tile.row - 1, tile.col)),
  };
}

function margins(tile: Tile): { mx: number; my: number } {
  return { mx: Math.max(2, 0.02 * tile.w), my: Math.max(2, 0.02 * tile.h) };
}

interface Seams {
  right: boolean;
  left: boolean;
  bottom: boolean;
  top: boolean;
}

function seamsTouched(b: WorkingBox, n: Neighbours): Seams {
  const { tile } = b;
  const { mx, my } = margins(tile);
  return {
    right: !!n.right && b.x1 >= tile.x + tile.w - mx,
    left: !!n.left && b.x0 <= tile.x + mx,
    bottom: !!n.below && b.y1 >= tile.y + tile.h - my,
    top: !!n.above && b.y0 <= tile.y + my,
  };
}

function isCutCopy(b: WorkingBox, grid: TileGrid): boolean {
  const n = neighboursOf(b.tile, grid);
  const s = seamsTouched(b, n);
  const { mx, my } = margins(b.tile);
  return (
    (s.right && b.x0 >= n.right!.x + mx) ||
    (s.left && b.x1 <= n.left!.x + n.left!.w - mx) ||
    (s.bottom && b.y0 >= n.below!.y + my) ||
    (s.top && b.y1 <= n.above!.y + n.above!.h - my)
  );
}

function extentOverlap(a0: number, a1: number, b0: number, b1: number): number {
  return Math.max(0, Math.min(a1, b1) - Math.max(a0, b0)) / Math.max(1e-9, Math.min(a1 - a0, b1 - b0));
}

function area(b: WorkingBox): number {
  return (b.x1 - b.x0) * (b.y1 - b.y0);
}

function intersection(a: WorkingBox, b: WorkingBox): number {
  const w = Math.min(a.x1, b.x1) - Math.max(a.x0, b.x0);
  const h = Math.min(a.y1, b.y1) - Math.max(a.y0, b.y0);
  return w > 0 && h > 0 ? w * h : 0;
}

function sameTile(a: Tile, b: Tile): boolean {
  return a.row === b.row && a.col === b.col;
}

type Seam = 'vertical' | 'horizontal';

/** Whether `a` and `b` are the two sides of one cell cut by a seam: `a` left of it, or above it. */
function isPair(seam: Seam, a: WorkingBox, b: WorkingBox, grid: TileGrid): boolean {
  const na = neighboursOf(a.tile, grid);
  const beyond = seam === 'vertical' ? na.right : na.below;
  if (!beyond || !sameTile(b.tile, beyond) || intersection(a, b) <= 0) return false;
  const sa = seamsTouched(a, na);
  const sb = seamsTouched(b, neighboursOf(b.tile, grid));
  return seam === 'vertical'
    ? sa.right && sb.left && extentOverlap(a.y0, a.y1, b.y0, b.y1) >= JOIN_MIN_OVERLAP
    : sa.bottom && sb.top && extentOverlap(a.x0, a.x1, b.x0, b.x1) >= JOIN_MIN_OVERLAP;
}

/** Row-major position of a tile, to break ties the same way whatever order tiles finished in. */
function gridOrder(a: Tile, b: Tile): number {
  return a.row - b.row || a.col - b.col;
}

/** The bounding box of a cell's pieces, with the record of the largest (the first in the grid among equals). */
function joinedBox(pieces: WorkingBox[]): WorkingBox {
  const keeper = pieces.reduce((k, b) => (area(b) > area(k) || (area(b) === area(k) && gridOrder(b.tile, k.tile) < 0) ? b : k));
  return {
    detection: keeper.detection,
    tile: keeper.tile,
    x0: pieces.reduce((m, b) => Math.min(m, b.x0), Infinity),
    y0: pieces.reduce((m, b) => Math.min(m, b.y0), Infinity),
    x1: pieces.reduce((m, b) => Math.max(m, b.x1), -Infinity),
    y1: pieces.reduce((m, b) => Math.max(m, b.y1), -Infinity),
    joined: true,
  };
}

/**
 * Joins the pieces of cells cut by seams. Each box takes at most one partner across each
 * of its four sides, and partners of partners belong to the same cell, so a cell larger
 * than the overlap that crosses a corner of four tiles, or spans three tiles, comes
 * together whole whatever order the tiles finished in. Unpaired boxes come first, in
 * their order, then one joined box per cell in the order its first pair was found.
 */
export function joinSeamBoxes(boxes: readonly WorkingBox[], grid: TileGrid): WorkingBox[] {
  const parent = boxes.map((_, i) => i);
  const root = (i: number): number => {
    while (parent[i] !== i) i = parent[i] = parent[parent[i]];
    return i;
  };
  const made = new Map<number, number>(); // group root -> number of the group's first pair
  let pairs = 0;
  const link = (i: number, j: number) => {
    const [ri, rj] = [root(i), root(j)];
    const first = Math.min(made.get(ri) ?? pairs, made.get(rj) ?? pairs);
    made.delete(rj);
    parent[rj] = ri;
    made.set(ri, first);
    pairs += 1;
  };
  // A cut edge meets one piece beyond its seam, so each side of a box pairs once.
  const sides = [
    { seam: 'vertical' as const, near: new Set<number>(), far: new Set<number>() },
    { seam: 'horizontal' as const, near: new Set<number>(), far: new Set<number>() },
  ];
  boxes.forEach((a, i) => {
    for (const { seam, near, far } of sides) {
      if (near.has(i)) continue;
      const j = boxes.findIndex((b, k) => k !== i && !b.joined && !far.has(k) && isPair(seam, a, b, grid));
      if (j < 0) continue;
      near.add(i);
      far.add(j);
      link(i, j);
    }
  });

  const groups = new Map<number, WorkingBox[]>();
  boxes.forEach((b, i) => {
    const pieces = groups.get(root(i));
    if (pieces) pieces.push(b);
    else groups.set(root(i), [b]);
  });
  const single = boxes.filter((_, i) => groups.get(root(i))!.length === 1);
  const joined = [...groups]
    .filter(([, pieces]) => pieces.length > 1)
    .sort(([p], [q]) => made.get(p)! - made.get(q)!)
    .map(([, pieces]) => joinedBox(pieces));
  return [...single, ...joined];
}

function isOwned(b: WorkingBox, grid: TileGrid): boolean {
  if (b.joined) return true;
  const { tile } = b;
  const n = neighboursOf(tile, grid);
  const left = n.left ? (n.left.x + n.left.w + tile.x) / 2 : -Infinity;
  const right = n.right ? (tile.x + tile.w + n.right.x) / 2 : Infinity;
  const top = n.above ? (n.above.y + n.above.h + tile.y) / 2 : -Infinity;
  const bottom = n.below ? (tile.y + tile.h + n.below.y) / 2 : Infinity;
  const cx = (b.x0 + b.x1) / 2;
  const cy = (b.y0 + b.y1) / 2;
  return cx >= left && cx < right && cy >= top && cy < bottom;
}

function centreInside(a: WorkingBox, b: WorkingBox): boolean {
  const cx = (a.x0 + a.x1) / 2;
  const cy = (a.y0 + a.y1) / 2;
  return cx >= b.x0 && cx <= b.x1 && cy >= b.y0 && cy <= b.y1;
}

function conflicts(a: WorkingBox, b: WorkingBox): boolean {
  // The model's own answer for one tile is trusted: touching cells it reported stay apart.
  if (!a.joined && !b.joined && sameTile(a.tile, b.tile)) return false;
  const inter = intersection(a, b);
  if (inter <= 0) return false;
  const aa = area(a);
  const ab = area(b);
  return inter / (aa + ab - inter) > IOU_LIMIT || inter / Math.min(aa, ab) >= CONTAINED_LIMIT || centreInside(a, b) || centreInside(b, a);
}

function toPixels(tile: Tile, d: Detection): WorkingBox {
  return {
    detection: d,
    tile,
    x0: tile.x + d.x * tile.w,
    y0: tile.y + d.y * tile.h,
    x1: tile.x + (d.x + d.w) * tile.w,
    y1: tile.y + (d.y + d.h) * tile.h,
    joined: false,
  };
}

export function mergeTileDetections(results: readonly TileResult[], W: number, H: number): Detection[] {
  if (results.length === 1) {
    const { tile } = results[0];
    if (tile.x <= 0 && tile.y <= 0 && tile.x + tile.w >= W && tile.y + tile.h >= H) return results[0].detections;
  }
  const grid = tileGrid(results.map((r) => r.tile));
  const boxes = results.flatMap((r) => r.detections.map((d) => toPixels(r.tile, d)));
  const kept = boxes.filter((b) => !isCutCopy(b, grid));
  const ranked = joinSeamBoxes(kept, grid)
    .map((b) => ({ b, owned: isOwned(b, grid), conf: b.detection.confidence ?? MISSING_CONFIDENCE, area: area(b) }))
    .sort((p, q) => Number(q.owned) - Number(p.owned) || q.conf - p.conf || q.area - p.area)
    .map((p) => p.b);
  const survivors: WorkingBox[] = [];
  for (const b of ranked) {
    if (!survivors.some((s) => conflicts(b, s))) survivors.push(b);
  }
  return survivors.map((b) => ({
    ...b.detection,
    x: b.x0 / W,
    y: b.y0 / H,
    w: (b.x1 - b.x0) / W,
    h: (b.y1 - b.y0) / H,
  }));
}
