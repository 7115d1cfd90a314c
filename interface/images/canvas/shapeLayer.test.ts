import { describe, expect, it } from 'vitest';
import { LAYER_MARGIN as M, layerTransform, repaintNeed, type PaintedView } from './shapeLayer';

const size = { width: 800, height: 600 };
const painted: PaintedView = { s: 0.5, tx: 100, ty: 50, ...size };

describe('layerTransform', () => {
  it('puts the bitmap back where it was painted for the same view', () => {
    expect(layerTransform(painted, painted)).toEqual({ x: -M, y: -M, k: 1 });
  });
  it('moves it with a pan and scales it about the picture origin with a zoom', () => {
    expect(layerTransform(painted, { s: 0.5, tx: 130, ty: 20 })).toEqual({ x: 30 - M, y: -30 - M, k: 1 });
    const t = layerTransform(painted, { s: 1, tx: 100, ty: 50 });
    // The picture's corner, painted at (100 + M, 50 + M) of the bitmap, stays at (100, 50).
    expect([t.x + (100 + M) * t.k, t.y + (50 + M) * t.k]).toEqual([100, 50]);
  });
});

describe('repaintNeed', () => {
  it.each([
    { name: 'nothing painted yet', p: null, v: painted, changed: false, need: 'now' },
    { name: 'same view', p: painted, v: painted, changed: false, need: 'no' },
    { name: 'content changed', p: painted, v: painted, changed: true, need: 'now' },
    { name: 'a pan inside the margin', p: painted, v: { s: 0.5, tx: 100 + M - 1, ty: 50 - M + 1 }, changed: false, need: 'no' },
    { name: 'a pan past the margin', p: painted, v: { s: 0.5, tx: 100 + M + 1, ty: 50 }, changed: false, need: 'now' },
    { name: 'a small zoom waits for the gesture to rest', p: painted, v: { s: 0.6, tx: 60, ty: 20 }, changed: false, need: 'when-settled' },
    { name: 'zoomed out far enough to uncover the edges', p: painted, v: { s: 0.3, tx: 300, ty: 250 }, changed: false, need: 'now' },
    { name: 'stretched past twice', p: painted, v: { s: 1.2, tx: 0, ty: 0 }, changed: false, need: 'now' },
  ] as const)('$name', ({ p, v, changed, need }) => {
    expect(repaintNeed(p, v, size, changed)).toBe(need);
  });

  it('a resized container paints again', () => {
    expect(repaintNeed(painted, painted, { width: 801, height: 600 }, false)).toBe('now');
  });
});
