import { describe, expect, it } from 'vitest';
import type { TilingSettings } from '../projects/types';
import { axisTiles, defaultTiling, needsTiling, planTiles } from './tiling';

const fixed = (tileSize: number, overlap = 0.15): TilingSettings => ({ mode: 'fixed', tileSize, overlap });
const starts = (w: number, h: number, tiling?: TilingSettings) => {
  const tiles = planTiles(w, h, tiling);
  return {
    xs: [...new Set(tiles.map((t) => t.x))],
    ys: [...new Set(tiles.map((t) => t.y))],
    sizes: [...new Set(tiles.map((t) => `${t.w}x${t.h}`))],
  };
};

describe('needsTiling', () => {
  it.each([
    { name: 'default, 2304 px sent whole', w: 2304, h: 2304, tiling: undefined, want: false },
    { name: 'default, 2305 px on the longer side is cut', w: 100, h: 2305, tiling: undefined, want: true },
    { name: 'off never cuts', w: 50000, h: 50000, tiling: { ...defaultTiling, mode: 'off' as const }, want: false },
    { name: 'fixed cuts one pixel above the tile', w: 1537, h: 10, tiling: fixed(1536), want: true },
    { name: 'fixed keeps exactly one tile', w: 1536, h: 1536, tiling: fixed(1536), want: false },
    {
      name: 'unknown mode behaves as auto',
      w: 2305,
      h: 1,
      tiling: { mode: 'otro', tileSize: 1536, overlap: 0.15 } as unknown as TilingSettings,
      want: true,
    },
    {
      name: 'stored tile size compared before clamping',
      w: 151,
      h: 151,
      tiling: { mode: 'auto' as const, tileSize: 100, overlap: 0.15 },
      want: true,
    },
  ])('$name', ({ w, h, tiling, want }) => {
    expect(needsTiling(w, h, tiling)).toBe(want);
  });
});

describe('axisTiles', () => {
  it.each([
    { name: 'shorter than a tile', length: 900, want: [{ start: 0, len: 900 }] },
    { name: 'exactly a tile', length: 1536, want: [{ start: 0, len: 1536 }] },
    {
      name: 'one pixel over gives two',
      length: 1537,
      want: [
        { start: 0, len: 1536 },
        { start: 1, len: 1536 },
      ],
    },
    { name: 'starts rounded, last ends at the length', length: 5000, want: [0, 1155, 2309, 3464].map((start) => ({ start, len: 1536 })) },
    {
      name: 'count exact in real numbers gains no extra span',
      length: 8064,
      want: [0, 1305.6, 2611.2, 3916.8, 5222.4, 6528].map((s) => ({ start: Math.round(s), len: 1536 })),
    },
  ])('$name', ({ length, want }) => {
    expect(axisTiles(length, 1536, 0.15)).toEqual(want);
  });

  it.each([
    { name: 'half steps round upward', length: 1001, tile: 1000, overlap: 0.3, want: [0, 1] },
    { name: 'three spans with a half step', length: 2001, tile: 1000, overlap: 0.05, want: [0, 501, 1001] },
    {
      // Exact halves from fractions: tile 11 starts at 13715.5 in real numbers.
      name: 'a half that floating point puts just below',
      length: 28967,
      tile: 1536,
      overlap: 0.15,
      want: [
        0, 1247, 2494, 3741, 4987, 6234, 7481, 8728, 9975, 11222, 12469, 13716, 14962, 16209, 17456, 18703, 19950, 21197, 22444, 23690, 24937, 26184,
        27431,
      ],
    },
  ])('$name', ({ length, tile, overlap, want }) => {
    expect(axisTiles(length, tile, overlap).map((s) => s.start)).toEqual(want);
  });

  it.each([1537, 2000, 2305, 3000, 4097, 8064, 12345])('length %i: ends at the length, overlap never below nominal', (length) => {
    const spans = axisTiles(length, 1536, 0.15);
    expect(spans[0].start).toBe(0);
    expect(spans.at(-1)!.start + spans.at(-1)!.len).toBe(length);
    for (let k = 1; k < spans.length; k += 1) {
      expect(spans[k - 1].start + 1536 - spans[k].start).toBeGreaterThanOrEqual(Math.floor(1536 * 0.15));
    }
  });
});

describe('planTiles', () => {
  it.each([
    { name: 'default 3000 × 2000', w: 3000, h: 2000, tiling: undefined, want: { xs: [0, 732, 1464], ys: [0, 464], sizes: ['1536x1536'] } },
    { name: 'default 2305 × 2305', w: 2305, h: 2305, tiling: undefined, want: { xs: [0, 769], ys: [0, 769], sizes: ['1536x1536'] } },
    { name: 'default 2305 × 100 keeps its height', w: 2305, h: 100, tiling: undefined, want: { xs: [0, 769], ys: [0], sizes: ['1536x100'] } },
    { name: 'default 100 × 2305 keeps its width', w: 100, h: 2305, tiling: undefined, want: { xs: [0], ys: [0, 769], sizes: ['100x1536'] } },
    {
      name: 'default 5000 × 5000',
      w: 5000,
      h: 5000,
      tiling: undefined,
      want: { xs: [0, 1155, 2309, 3464], ys: [0, 1155, 2309, 3464], sizes: ['1536x1536'] },
    },
    { name: 'fixed 1600 × 1200', w: 1600, h: 1200, tiling: fixed(1536), want: { xs: [0, 64], ys: [0], sizes: ['1536x1200'] } },
    { name: 'tile size 100 used as 256', w: 300, h: 200, tiling: fixed(100, 0.3), want: { xs: [0, 44], ys: [0], sizes: ['256x200'] } },
    {
      name: 'overlap 0.5 used as 0.30 (0.5 would give five)',
      w: 2500,
      h: 1000,
      tiling: fixed(1000, 0.5),
      want: { xs: [0, 500, 1000, 1500], ys: [0], sizes: ['1000x1000'] },
    },
    {
      name: 'overlap 0.01 used as 0.05 (0.01 would give two)',
      w: 1960,
      h: 1000,
      tiling: fixed(1000, 0.01),
      want: { xs: [0, 480, 960], ys: [0], sizes: ['1000x1000'] },
    },
    {
      name: 'non-numeric overlap falls back to 0.15',
      w: 3000,
      h: 1536,
      tiling: fixed(1536, Number.NaN),
      want: { xs: [0, 732, 1464], ys: [0], sizes: ['1536x1536'] },
    },
  ])('$name', ({ w, h, tiling, want }) => {
    expect(starts(w, h, tiling)).toEqual(want);
  });

  it('lists tiles row by row with their grid position', () => {
    expect(planTiles(3000, 2000).map(({ index, row, col }) => [index, row, col])).toEqual([
      [0, 0, 0],
      [1, 0, 1],
      [2, 0, 2],
      [3, 1, 0],
      [4, 1, 1],
      [5, 1, 2],
    ]);
  });

  it.each([
    { name: 'default small image', w: 2304, h: 1000, tiling: undefined },
    { name: 'off with a huge image', w: 40000, h: 30000, tiling: { ...defaultTiling, mode: 'off' as const } },
  ])('$name is one whole-image tile', ({ w, h, tiling }) => {
    expect(planTiles(w, h, tiling)).toEqual([{ index: 0, row: 0, col: 0, x: 0, y: 0, w, h }]);
  });
});
