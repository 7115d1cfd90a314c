import { describe, expect, it } from 'vitest';
import type { Detection } from '../projects/types';
import { joinSeamBoxes, mergeTileDetections, tileGrid, type TileResult, type WorkingBox } from './merge';
import { planTiles, type Tile } from './tiling';

// Two tiles side by side: x 0..1000 and 800..1800, shared band 800..1000, own regions split at 900, margin 20.
const SIDE = planTiles(1800, 1000, { mode: 'fixed', tileSize: 1000, overlap: 0.2 });
// Two tiles stacked: y 0..1000 and 800..1800.
const STACK = planTiles(1000, 1800, { mode: 'fixed', tileSize: 1000, overlap: 0.2 });
const [L, R] = SIDE;
const [T, B] = STACK;

type Px = [number, number, number, number];

function det(id: string, tile: Tile, [x0, y0, x1, y1]: Px, extra: Partial<Detection> = {}): Detection {
  return {
    id,
    shape: 'ellipse',
    labelId: 'l_1',
    source: 'ai',
    x: (x0 - tile.x) / tile.w,
    y: (y0 - tile.y) / tile.h,
    w: (x1 - x0) / tile.w,
    h: (y1 - y0) / tile.h,
    ...extra,
  };
}

function results(tiles: Tile[], ...dets: [Tile, Detection][]): TileResult[] {
  return tiles.map((tile) => ({ tile, detections: dets.filter(([t]) => t === tile).map(([, d]) => d) }));
}

function pixels(d: Detection, W: number, H: number): Px {
  return [d.x * W, d.y * H, (d.x + d.w) * W, (d.y + d.h) * H].map((v) => Math.round(v * 1000) / 1000) as Px;
}

describe('mergeTileDetections', () => {
  it('a single whole-image tile returns its detections unchanged', () => {
    const [tile] = planTiles(800, 600);
    const detections = [det('a', tile, [0, 0, 100, 100]), det('b', tile, [50, 50, 150, 150])];
    expect(mergeTileDetections([{ tile, detections }], 800, 600)).toBe(detections);
  });

  it.each([
    {
      name: 'a cell wholly in the band, seen whole by both, comes out once from the owner of its centre',
      input: results(SIDE, [L, det('left', L, [850, 100, 880, 200])], [R, det('right', R, [850, 100, 880, 200])]),
      want: [{ id: 'left', px: [850, 100, 880, 200] }],
    },
    {
      name: 'a centre exactly on the split belongs to the right tile',
      input: results(SIDE, [L, det('left', L, [850, 100, 950, 200])], [R, det('right', R, [850, 100, 950, 200])]),
      want: [{ id: 'right', px: [850, 100, 950, 200] }],
    },
    {
      name: 'a copy cut at the seam and lying inside the neighbour is dropped',
      input: results(SIDE, [L, det('cut', L, [960, 100, 1000, 200], { confidence: 0.99 })], [R, det('whole', R, [960, 100, 1040, 200])]),
      want: [{ id: 'whole', px: [960, 100, 1040, 200] }],
    },
    {
      name: 'a cut copy too near the neighbour edge to drop is suppressed by the owned whole copy',
      input: results(SIDE, [L, det('cut', L, [810, 100, 1000, 200])], [R, det('whole', R, [830, 100, 1100, 200])]),
      want: [{ id: 'whole', px: [830, 100, 1100, 200] }],
    },
    {
      name: 'two halves of a cell split by a vertical seam are joined',
      input: results(SIDE, [L, det('lhalf', L, [650, 100, 1000, 200], { confidence: 0.8 })], [R, det('rhalf', R, [800, 110, 1100, 210])]),
      want: [{ id: 'lhalf', px: [650, 100, 1100, 210], confidence: 0.8 }],
    },
    {
      name: 'the joined box carries the record of the larger half',
      input: results(SIDE, [L, det('lhalf', L, [900, 100, 1000, 200])], [R, det('rhalf', R, [800, 100, 1300, 200])]),
      want: [{ id: 'rhalf', px: [800, 100, 1300, 200] }],
    },
    {
      name: 'halves whose vertical extents overlap too little are not joined',
      input: results(SIDE, [L, det('lhalf', L, [700, 100, 1000, 200])], [R, det('rhalf', R, [800, 160, 1100, 400])]),
      want: [
        { id: 'rhalf', px: [800, 160, 1100, 400] },
        { id: 'lhalf', px: [700, 100, 1000, 200] },
      ],
    },
    {
      name: 'two halves of a cell split by a horizontal seam are joined',
      input: results(STACK, [T, det('top', T, [100, 650, 200, 1000])], [B, det('bottom', B, [105, 800, 205, 1100])]),
      want: [{ id: 'top', px: [100, 650, 205, 1100] }],
      W: 1000,
      H: 1800,
    },
    {
      name: 'two overlapping cells from the same tile both stay',
      input: results(SIDE, [L, det('a', L, [100, 100, 200, 200])], [L, det('b', L, [130, 100, 230, 200])]),
      want: [
        { id: 'a', px: [100, 100, 200, 200] },
        { id: 'b', px: [130, 100, 230, 200] },
      ],
    },
    {
      name: 'the same two boxes from different tiles with IoU above 0.4 leave one',
      input: results(SIDE, [L, det('a', L, [830, 100, 890, 200])], [R, det('b', R, [850, 100, 910, 200])]),
      want: [{ id: 'a', px: [830, 100, 890, 200] }],
    },
    {
      name: 'boxes from different tiles with IoU 0.4 or less and no containment both stay',
      input: results(SIDE, [L, det('a', L, [820, 100, 880, 200])], [R, det('b', R, [860, 100, 940, 200])]),
      want: [
        { id: 'b', px: [860, 100, 940, 200] },
        { id: 'a', px: [820, 100, 880, 200] },
      ],
    },
    {
      name: 'a small box whose centre lies in a larger box of another tile is suppressed despite a small IoU',
      input: results(SIDE, [L, det('big', L, [820, 100, 970, 300])], [R, det('small', R, [940, 150, 1000, 170])]),
      want: [{ id: 'big', px: [820, 100, 970, 300] }],
    },
    {
      name: 'a higher confidence outranks a larger area',
      input: results(
        SIDE,
        [L, det('big', L, [820, 100, 970, 300], { confidence: 0.6 })],
        [R, det('small', R, [940, 150, 1000, 170], { confidence: 0.9 })],
      ),
      want: [{ id: 'small', px: [940, 150, 1000, 170], confidence: 0.9 }],
    },
    {
      name: 'a missing confidence counts as 0.5',
      input: results(SIDE, [L, det('big', L, [820, 100, 970, 300], { confidence: 0.4 })], [R, det('small', R, [940, 150, 1000, 170])]),
      want: [{ id: 'small', px: [940, 150, 1000, 170] }],
    },
    {
      name: 'boxes that only touch never conflict',
      input: results(SIDE, [L, det('a', L, [840, 100, 880, 200])], [R, det('b', R, [880, 100, 920, 200])]),
      want: [
        { id: 'a', px: [840, 100, 880, 200] },
        { id: 'b', px: [880, 100, 920, 200] },
      ],
    },
  ])('$name', ({ input, want, W = 1800, H = 1000 }) => {
    const out = mergeTileDetections(input, W, H);
    expect(out.map((d) => ({ id: d.id, px: pixels(d, W, H), ...(d.confidence === undefined ? {} : { confidence: d.confidence }) }))).toEqual(want);
  });

  it('owned boxes rank before unowned ones and keep their other fields', () => {
    const input = results(
      SIDE,
      [L, det('far', L, [100, 100, 150, 150], { confidence: 0.1, labelId: 'l_2', shape: 'rect', reviewed: true })],
      [R, det('stray', R, [850, 500, 870, 520], { confidence: 0.99 })],
    );
    const out = mergeTileDetections(input, 1800, 1000);
    expect(out.map((d) => d.id)).toEqual(['far', 'stray']);
    expect(out[0]).toMatchObject({ labelId: 'l_2', shape: 'rect', reviewed: true, source: 'ai', confidence: 0.1 });
    expect(out[0].x).toBeCloseTo(100 / 1800, 12);
    expect(out[0].h).toBeCloseTo(50 / 1000, 12);
  });

  it('a cell at the corner of four tiles comes out once', () => {
    const grid = planTiles(1800, 1800, { mode: 'fixed', tileSize: 1000, overlap: 0.2 });
    const cell: Px = [850, 850, 950, 950];
    const input = grid.map((tile) => ({ tile, detections: [det(`t${tile.index}`, tile, cell)] }));
    const out = mergeTileDetections(input, 1800, 1800);
    expect(out.map((d) => d.id)).toEqual(['t3']);
  });

  it('with no tile results nothing comes out', () => {
    expect(mergeTileDetections([], 1800, 1000)).toEqual([]);
  });
});

describe('joinSeamBoxes', () => {
  const grid = tileGrid(SIDE);
  const box = (id: string, tile: Tile, [x0, y0, x1, y1]: Px, joined = false): WorkingBox => ({
    detection: det(id, tile, [x0, y0, x1, y1]),
    tile,
    x0,
    y0,
    x1,
    y1,
    joined,
  });

  it.each([
    {
      name: 'a right half listed first still pairs, equal areas keep the first box; unpaired come first',
      boxes: [box('r', R, [800, 100, 1100, 200]), box('solo', L, [10, 10, 50, 50]), box('l', L, [700, 100, 1000, 200])],
      want: [
        { id: 'solo', joined: false },
        { id: 'l', joined: true },
      ],
    },
    {
      name: 'a box takes one partner only, the first in order',
      boxes: [box('l', L, [700, 100, 1000, 200]), box('r1', R, [800, 100, 1100, 200]), box('r2', R, [800, 120, 1150, 220])],
      want: [
        { id: 'r2', joined: false },
        { id: 'l', joined: true },
      ],
    },
    {
      name: 'an already joined box is never taken as a partner',
      boxes: [box('l', L, [700, 100, 1000, 200]), box('j', R, [800, 100, 1100, 200], true)],
      want: [
        { id: 'l', joined: false },
        { id: 'j', joined: true },
      ],
    },
    {
      name: 'boxes of the same tile never pair',
      boxes: [box('a', L, [700, 100, 1000, 200]), box('b', L, [790, 100, 1000, 200])],
      want: [
        { id: 'a', joined: false },
        { id: 'b', joined: false },
      ],
    },
    {
      name: 'a right box not touching its left seam does not pair',
      boxes: [box('l', L, [700, 100, 1000, 200]), box('r', R, [830, 100, 1100, 200])],
      want: [
        { id: 'l', joined: false },
        { id: 'r', joined: false },
      ],
    },
  ])('$name', ({ boxes, want }) => {
    expect(joinSeamBoxes(boxes, grid).map((b) => ({ id: b.detection.id, joined: b.joined }))).toEqual(want);
  });
});

describe('cells larger than the overlap, seen by an ideal detector', () => {
  // A detector that reports, for every tile, the part of each cell the tile sees.
  const see = (tile: Tile, cells: Px[]): Detection[] =>
    cells.flatMap(([x0, y0, x1, y1], i) => {
      const clipped: Px = [Math.max(x0, tile.x), Math.max(y0, tile.y), Math.min(x1, tile.x + tile.w), Math.min(y1, tile.y + tile.h)];
      return clipped[2] > clipped[0] && clipped[3] > clipped[1] ? [det(`c${i}@${tile.index}`, tile, clipped)] : [];
    });
  const sorted = (boxes: Px[]) => [...boxes].sort((a, b) => a[0] - b[0] || a[1] - b[1] || a[2] - b[2] || a[3] - b[3]);
  const merged = (tiles: Tile[], cells: Px[], W: number, H: number, order = (d: Detection[]) => d) =>
    sorted(
      mergeTileDetections(
        tiles.map((tile) => ({ tile, detections: order(see(tile, cells)) })),
        W,
        H,
      ).map((d) => pixels(d, W, H)),
    );

  function permutations<T>(items: T[]): T[][] {
    if (items.length <= 1) return [items];
    return items.flatMap((item, i) => permutations([...items.slice(0, i), ...items.slice(i + 1)]).map((rest) => [item, ...rest]));
  }

  it.each([
    { name: 'a tall cell across the corner of four tiles', W: 440, H: 440, cell: [150, 30, 290, 420] as Px },
    { name: 'a long cell across three tiles', W: 600, H: 100, cell: [20, 20, 580, 80] as Px },
  ])('$name comes out once with its true box in every finishing order', ({ W, H, cell }) => {
    const tiles = planTiles(W, H, { mode: 'fixed', tileSize: 256, overlap: 0.15 });
    for (const order of permutations(tiles)) expect(merged(order, [cell], W, H)).toEqual([cell]);
  });

  // Small deterministic generator, so a failing scene can be replayed from its seed.
  function random(seed: number): () => number {
    let s = seed >>> 0;
    return () => {
      s = (s + 0x6d2b79f5) >>> 0;
      let t = s;
      t = Math.imul(t ^ (t >>> 15), t | 1);
      t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
      return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
    };
  }

  it('random scenes of cells up to the tile size come out cell for cell in random finishing orders', () => {
    for (let seed = 1; seed <= 300; seed++) {
      const rnd = random(seed);
      const int = (lo: number, hi: number) => lo + Math.floor(rnd() * (hi - lo + 1));
      const tileSize = int(256, 400);
      const tiling = { mode: 'fixed' as const, tileSize, overlap: 0.05 + rnd() * 0.25 };
      const [W, H] = [int(tileSize + 1, 3 * tileSize), int(100, 3 * tileSize)];
      const cells: Px[] = [];
      for (let attempt = 0; attempt < 200 && cells.length < 15; attempt++) {
        const [w, h] = [int(2, Math.min(tileSize, W)), int(2, Math.min(tileSize, H))];
        const x0 = int(0, W - w);
        const y0 = int(0, H - h);
        const cell: Px = [x0, y0, x0 + w, y0 + h];
        const overlaps = cells.some((c) => Math.min(c[2], cell[2]) > Math.max(c[0], cell[0]) && Math.min(c[3], cell[3]) > Math.max(c[1], cell[1]));
        if (!overlaps) cells.push(cell);
      }
      const tiles = planTiles(W, H, tiling);
      const shuffle = <T>(items: T[]) =>
        items
          .map((item) => ({ item, key: rnd() }))
          .sort((a, b) => a.key - b.key)
          .map((p) => p.item);
      for (let round = 0; round < 3; round++) {
        // Tiles finish in any order, and a model lists a tile's cells in any order.
        expect(merged(shuffle(tiles), cells, W, H, shuffle), `seed ${seed}, ${W}×${H}, tiles ${tileSize} ${tiling.overlap}`).toEqual(sorted(cells));
      }
    }
  });
});
