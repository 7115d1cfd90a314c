import { describe, expect, it } from 'vitest';
import {
  drawnBox,
  fitView,
  frac,
  hitTest,
  MAX_SCALE,
  MIN_SCALE,
  movedBox,
  pointHit,
  pointSquare,
  resizedBox,
  screen,
  toFrac,
  toScreen,
  wheelZoomFactor,
  zoomAbout,
  type Handle,
  type View,
} from './geometry';

const img = { width: 2000, height: 1000 };

describe('screen and picture conversion', () => {
  it.each([
    { name: 'identity', view: { s: 1, tx: 0, ty: 0 }, f: [0.5, 0.5], sc: [1000, 500] },
    { name: 'zoomed out and panned', view: { s: 0.25, tx: 40, ty: 30 }, f: [0.5, 0.5], sc: [290, 155] },
    { name: 'zoomed in, negative pan', view: { s: 4, tx: -3000, ty: -100 }, f: [0.5, 0.25], sc: [1000, 900] },
    { name: 'corner at the maximum zoom', view: { s: 40, tx: 12.5, ty: -7.25 }, f: [1, 1], sc: [80012.5, 39992.75] },
    { name: 'outside the picture', view: { s: 0.5, tx: 100, ty: 100 }, f: [-0.1, 1.2], sc: [0, 700] },
  ])('$name', ({ view, f, sc }) => {
    const s = toScreen(view, img, frac(f[0], f[1]));
    expect(s.x).toBeCloseTo(sc[0], 9);
    expect(s.y).toBeCloseTo(sc[1], 9);
    const back = toFrac(view, img, screen(sc[0], sc[1]));
    expect(back.x).toBeCloseTo(f[0], 12);
    expect(back.y).toBeCloseTo(f[1], 12);
  });
});

describe('fitView', () => {
  it.each([
    { name: 'ordinary container', c: [1032, 572], i: [2000, 1000], s: 0.5, tx: 16, ty: 8 },
    { name: 'tall container centres vertically', c: [532, 1072], i: [1000, 1000], s: 0.5, tx: 16, ty: 258 },
    { name: 'huge container, tiny picture: capped at the maximum', c: [100000, 100000], i: [4, 3], s: MAX_SCALE },
    { name: 'whole slide in a small container: at the minimum', c: [300, 200], i: [200000, 90000], s: MIN_SCALE },
    { name: 'just enough room', c: [33, 73], i: [1, 1], s: 1 },
  ])('$name', ({ c, i, s, tx, ty }) => {
    const v = fitView({ width: c[0], height: c[1] }, { width: i[0], height: i[1] })!;
    expect(v.s).toBeCloseTo(s, 12);
    if (tx !== undefined) expect(v.tx).toBeCloseTo(tx, 9);
    if (ty !== undefined) expect(v.ty).toBeCloseTo(ty, 9);
    for (const n of [v.s, v.tx, v.ty]) expect(Number.isFinite(n)).toBe(true);
  });

  it.each([
    { name: 'hidden (0 × 0)', c: [0, 0], i: [100, 100] },
    { name: 'narrower than the margins', c: [32, 500], i: [100, 100] },
    { name: 'lower than the controls', c: [500, 72], i: [100, 100] },
    { name: 'negative size', c: [-10, -10], i: [100, 100] },
    { name: 'NaN container', c: [NaN, 400], i: [100, 100] },
    { name: 'picture without size', c: [800, 600], i: [0, 0] },
  ])('skips fitting: $name', ({ c, i }) => {
    expect(fitView({ width: c[0], height: c[1] }, { width: i[0], height: i[1] })).toBeNull();
  });
});

describe('zoom', () => {
  const v: View = { s: 1, tx: 100, ty: 50 };
  it.each([
    { name: 'in about a point keeps it fixed', f: 2, s: 2 },
    { name: 'clamped at the top', f: 1000, s: MAX_SCALE },
    { name: 'clamped at the bottom', f: 1e-6, s: MIN_SCALE },
  ])('$name', ({ f, s }) => {
    const p = { x: 300, y: 250 };
    const z = zoomAbout(v, f, p);
    expect(z.s).toBeCloseTo(s, 12);
    const before = toFrac(v, img, screen(p.x, p.y));
    const after = toFrac(z, img, screen(p.x, p.y));
    expect(after.x).toBeCloseTo(before.x, 12);
    expect(after.y).toBeCloseTo(before.y, 12);
  });

  it('the wheel with Ctrl (a pinch) zooms faster than without; lines count 16 px; down zooms out', () => {
    expect(wheelZoomFactor(-100, 0, false)).toBeCloseTo(Math.exp(0.18), 12);
    expect(wheelZoomFactor(-100, 0, true)).toBeCloseTo(Math.exp(1), 12);
    expect(wheelZoomFactor(3, 1, false)).toBeCloseTo(Math.exp(-48 * 0.0018), 12);
    expect(wheelZoomFactor(100, 0, false)).toBeLessThan(1);
  });
});

describe('drawnBox', () => {
  it.each([
    { name: 'plain drag', a: [0.1, 0.1], b: [0.3, 0.5], sq: false, box: [0.1, 0.1, 0.2, 0.4] },
    { name: 'drag up-left', a: [0.3, 0.5], b: [0.1, 0.1], sq: false, box: [0.1, 0.1, 0.2, 0.4] },
    { name: 'pointer outside is clamped', a: [0.9, 0.9], b: [1.4, -0.2], sq: false, box: [0.9, 0, 0.1, 0.9] },
    // 2000 × 1000: a square in pixels is half as wide as tall in fractions.
    { name: 'Shift: square in pixels', a: [0.1, 0.1], b: [0.2, 0.15], sq: true, box: [0.1, 0.1, 0.1, 0.2] },
    { name: 'Shift: keeps the direction', a: [0.5, 0.5], b: [0.45, 0.3], sq: true, box: [0.4, 0.3, 0.1, 0.2] },
    { name: 'Shift: zero direction counts as positive', a: [0.2, 0.2], b: [0.3, 0.2], sq: true, box: [0.2, 0.2, 0.1, 0.2] },
    { name: 'Shift at the bottom edge: the square shrinks to fit', a: [0.5, 0.9], b: [0.7, 0.95], sq: true, box: [0.5, 0.9, 0.05, 0.1] },
    { name: 'Shift at the left edge, dragging left', a: [0.02, 0.5], b: [0, 0.9], sq: true, box: [0, 0.5, 0.02, 0.04] },
    { name: 'Shift in the corner', a: [0.99, 0.99], b: [2, 2], sq: true, box: [0.99, 0.99, 0.005, 0.01] },
  ])('$name', ({ a, b, sq, box }) => {
    const r = drawnBox(frac(a[0], a[1]), frac(b[0], b[1]), img, sq);
    expect([r.x, r.y, r.w, r.h].map((n) => Number(n.toFixed(9)))).toEqual(box);
    expect(r.x + r.w).toBeLessThanOrEqual(1 + 1e-12);
    expect(r.y + r.h).toBeLessThanOrEqual(1 + 1e-12);
    if (sq) expect(r.w * img.width).toBeCloseTo(r.h * img.height, 9);
  });
});

describe('resizedBox and movedBox', () => {
  const start = { x: 0.4, y: 0.4, w: 0.2, h: 0.2 };
  it.each<{ name: string; h: Handle; p: [number, number]; box: number[] }>([
    { name: 'east edge outwards', h: 'e', p: [0.7, 0.9], box: [0.4, 0.4, 0.3, 0.2] },
    { name: 'west past the east edge stops 0.002 short', h: 'w', p: [0.9, 0.5], box: [0.598, 0.4, 0.002, 0.2] },
    { name: 'north past the south edge', h: 'n', p: [0.5, 0.99], box: [0.4, 0.598, 0.2, 0.002] },
    { name: 'south-east corner across both', h: 'se', p: [0.1, 0.1], box: [0.4, 0.4, 0.002, 0.002] },
    { name: 'north-west beyond the picture is clamped', h: 'nw', p: [-1, -1], box: [0, 0, 0.6, 0.6] },
  ])('$name', ({ h, p, box }) => {
    const r = resizedBox(start, h, frac(p[0], p[1]));
    expect([r.x, r.y, r.w, r.h].map((n) => Number(n.toFixed(9)))).toEqual(box);
  });

  it.each([
    { name: 'inside', d: [0.1, -0.1], box: [0.5, 0.3] },
    { name: 'past the right and bottom', d: [5, 5], box: [0.8, 0.8] },
    { name: 'past the left and top', d: [-5, -5], box: [0, 0] },
  ])('move: $name', ({ d, box }) => {
    const r = movedBox(start, d[0], d[1]);
    expect([r.x, r.y].map((n) => Number(n.toFixed(9)))).toEqual(box);
    expect([r.w, r.h]).toEqual([0.2, 0.2]);
  });
});

describe('hits and points', () => {
  const shapes = [
    { id: 'big', x: 0.1, y: 0.1, w: 0.4, h: 0.4 },
    { id: 'small', x: 0.25, y: 0.25, w: 0.05, h: 0.1 },
  ];
  it.each([
    { name: 'the nearer centre wins', p: [0.27, 0.3], id: 'small' },
    { name: 'only one contains the point', p: [0.12, 0.12], id: 'big' },
    { name: 'edges count', p: [0.5, 0.5], id: 'big' },
    { name: 'nothing there', p: [0.8, 0.8], id: null },
  ])('hitTest: $name', ({ p, id }) => {
    expect(hitTest(shapes, frac(p[0], p[1]), img)?.id ?? null).toBe(id);
  });

  // A 100 px point: hit within 45 px of its centre.
  const point = [{ id: 'p', x: 0.475, y: 0.45, w: 0.05, h: 0.1 }];
  it.each([
    { name: 'at the centre', p: [0.5, 0.5], id: 'p' },
    { name: '44 px away', p: [0.522, 0.5], id: 'p' },
    { name: '46 px away, still inside the square', p: [0.523, 0.5], id: null },
  ])('pointHit: $name', ({ p, id }) => {
    expect(pointHit(point, frac(p[0], p[1]), img)?.id ?? null).toBe(id);
  });

  it.each([
    { name: 'centred', p: [0.5, 0.5], size: 100, box: [0.475, 0.45, 0.05, 0.1] },
    { name: 'pushed in from the top-left corner', p: [0, 0], size: 100, box: [0, 0, 0.05, 0.1] },
    { name: 'pushed in from the bottom-right corner', p: [1, 1], size: 100, box: [0.95, 0.9, 0.05, 0.1] },
    { name: 'larger than the picture', p: [0.5, 0.5], size: 5000, box: [0, 0, 1, 1] },
  ])('pointSquare: $name', ({ p, size, box }) => {
    const r = pointSquare(frac(p[0], p[1]), size, img);
    expect([r.x, r.y, r.w, r.h].map((n) => Number(n.toFixed(9)))).toEqual(box);
  });
});
