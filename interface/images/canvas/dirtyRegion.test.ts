import { describe, expect, it } from 'vitest';
import { dirtyRegion, MAX_DIRTY_SHAPES, paintBounds } from './dirtyRegion';
import type { CanvasShape } from './paintShapes';

const view = { s: 1, tx: 0, ty: 0 };
const img = { width: 1000, height: 1000 };
const shape = (id: string, x: number, over: Partial<CanvasShape> = {}): CanvasShape => ({
  id,
  shape: 'ellipse',
  x,
  y: 0.5,
  w: 0.02,
  h: 0.02,
  color: '#22d3ee',
  ...over,
});
const many = (n: number) => Array.from({ length: n }, (_, i) => shape(`s${i}`, (i % 40) / 40));

describe('dirtyRegion', () => {
  const base = [shape('a', 0.1), shape('b', 0.5, { tag: '2' }), shape('c', 0.8, { color: '#e879f9' })];
  const around = (...ids: CanvasShape[]) => {
    const r = ids.map((s) => paintBounds(s, view, img));
    const left = Math.floor(Math.min(...r.map((x) => x.left)));
    const top = Math.floor(Math.min(...r.map((x) => x.top)));
    return {
      left,
      top,
      width: Math.ceil(Math.max(...r.map((x) => x.left + x.width))) - left,
      height: Math.ceil(Math.max(...r.map((x) => x.top + x.height))) - top,
    };
  };
  it.each([
    { name: 'nothing changed: an empty rectangle', after: [...base], want: { left: 0, top: 0, width: 0, height: 0 } },
    {
      name: 'one moved: its old and new places',
      after: [base[0], shape('b', 0.6, { tag: '2' }), base[2]],
      want: around(base[1], shape('b', 0.6, { tag: '2' })),
    },
    { name: 'one added: its place with its tag', after: [...base, shape('d', 0.3, { tag: '4' })], want: around(shape('d', 0.3, { tag: '4' })) },
    { name: 'one removed: where it was', after: [base[0], base[2]], want: around(base[1]) },
    { name: 'a new colour stroked before another: everything', after: [shape('a', 0.1, { color: '#ff0000' }), base[1], base[2]], want: null },
  ])('$name', ({ after, want }) => expect(dirtyRegion(base, after, view, img)).toEqual(want));

  it('more than a few changes paint the whole layer again', () => {
    const before = many(200);
    const moved = before.map((s, i) => (i < MAX_DIRTY_SHAPES ? { ...s, y: 0.6 } : s));
    expect(dirtyRegion(before, moved, view, img)).not.toBeNull();
    expect(
      dirtyRegion(
        before,
        before.map((s, i) => (i <= MAX_DIRTY_SHAPES ? { ...s, y: 0.6 } : s)),
        view,
        img,
      ),
    ).toBeNull();
  });
});
