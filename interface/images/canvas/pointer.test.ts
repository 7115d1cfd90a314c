import { describe, expect, it } from 'vitest';
import { canvasKeyAction } from './canvasKeys';
import { frac, type View } from './geometry';
import { lineLengthPx, lineTo } from './measureLine';
import { dragBox, pressAction, releaseAction, type Press } from './pointer';

const img = { width: 1000, height: 500 };
const view: View = { s: 1, tx: 0, ty: 0 };
const shapes = [{ id: 'a', x: 0.1, y: 0.1, w: 0.1, h: 0.2 }];

function press(over: Partial<Press>): Press {
  return {
    tool: 'rect',
    button: 0,
    alt: false,
    space: false,
    at: frac(0.5, 0.5),
    screen: { x: 500, y: 250 },
    handle: null,
    view,
    img,
    shapes,
    selectedId: null,
    pointSize: 0,
    ...over,
  };
}

describe('pressAction', () => {
  it.each([
    { name: 'point tool, right button on a point removes it', p: { tool: 'point', button: 2, at: frac(0.12, 0.12) }, kind: 'removePoint' },
    { name: 'point tool, Alt with a click removes it', p: { tool: 'point', alt: true, at: frac(0.12, 0.12) }, kind: 'removePoint' },
    { name: 'point tool, right button on nothing', p: { tool: 'point', button: 2 }, kind: 'none' },
    { name: 'right button elsewhere does nothing', p: { tool: 'select', button: 2, at: frac(0.15, 0.2) }, kind: 'none' },
    { name: 'middle button pans', p: { button: 1 }, drag: 'pan' },
    { name: 'Space pans', p: { space: true }, drag: 'pan' },
    { name: 'view tool pans', p: { tool: 'view' }, drag: 'pan' },
    { name: 'point tool with size 0 pans', p: { tool: 'point' }, drag: 'pan' },
    { name: 'point tool outside the picture pans', p: { tool: 'point', pointSize: 10, at: frac(1.2, 0.5) }, drag: 'pan' },
    { name: 'point tool near a centre hits', p: { tool: 'point', pointSize: 10, at: frac(0.15, 0.2) }, kind: 'pointHit' },
    { name: 'point tool elsewhere adds a square', p: { tool: 'point', pointSize: 10 }, kind: 'point' },
    { name: 'select on a shape selects and moves', p: { tool: 'select', at: frac(0.15, 0.2) }, drag: 'move', select: 'a' },
    { name: 'select on nothing clears and pans', p: { tool: 'select' }, drag: 'pan', select: null },
    { name: 'select on a handle of the selected shape resizes', p: { tool: 'select', handle: 'se', selectedId: 'a' }, drag: 'resize' },
    { name: 'rect tool inside draws', p: {}, drag: 'draw' },
    { name: 'ellipse tool outside pans', p: { tool: 'ellipse', at: frac(-0.1, 0.5) }, drag: 'pan' },
  ] as { name: string; p: Partial<Press>; kind?: string; drag?: string; select?: string | null }[])('$name', ({ p, kind, drag, select }) => {
    const a = pressAction(press(p));
    if (kind) expect(a.kind).toBe(kind);
    if (drag) {
      expect(a.kind === 'drag' && a.drag.kind).toBe(drag);
      if (select !== undefined) expect(a.kind === 'drag' && a.select).toBe(select);
    }
  });

  it('a point square is centred and reported as fractions', () => {
    const a = pressAction(press({ tool: 'point', pointSize: 10, at: frac(0.5, 0.5) }));
    expect(a).toEqual({ kind: 'point', box: { x: 0.495, y: 0.49, w: 0.01, h: 0.02 } });
  });
});

describe('drag and release', () => {
  it('a 3 px drawing creates nothing and selects the shape under its start', () => {
    const start = press({ at: frac(0.15, 0.2), screen: { x: 150, y: 100 } });
    const a = pressAction(start);
    if (a.kind !== 'drag') throw new Error('no drag');
    const { box } = dragBox(a.drag, frac(0.153, 0.206), { x: 153, y: 103 }, img, false);
    expect(releaseAction(a.drag, box, view, img, shapes)).toEqual({ kind: 'select', id: 'a' });
  });

  it('a 5 px drawing creates the box', () => {
    const a = pressAction(press({ at: frac(0.5, 0.5) }));
    if (a.kind !== 'drag') throw new Error('no drag');
    const { box } = dragBox(a.drag, frac(0.505, 0.51), { x: 505, y: 255 }, img, false);
    expect(releaseAction(a.drag, box, view, img, shapes)).toMatchObject({ kind: 'create', shape: 'rect' });
  });

  it('a move commits only after 3 px of travel', () => {
    const a = pressAction(press({ tool: 'select', at: frac(0.15, 0.2), screen: { x: 150, y: 100 } }));
    if (a.kind !== 'drag') throw new Error('no drag');
    const small = dragBox(a.drag, frac(0.152, 0.2), { x: 152, y: 100 }, img, false);
    expect(small.box).toBeNull();
    expect(releaseAction(small.drag, small.box, view, img, shapes)).toEqual({ kind: 'none' });
    const far = dragBox(small.drag, frac(0.2, 0.3), { x: 200, y: 150 }, img, false);
    const r = releaseAction(far.drag, far.box, view, img, shapes);
    expect(r.kind).toBe('commit');
    if (r.kind === 'commit') expect([r.box.x, r.box.y].map((n) => +n.toFixed(9))).toEqual([0.15, 0.2]);
  });
});

describe('canvas keys', () => {
  const ctx = { inTextEntry: false, blockedByModal: false, inDialog: false, fullscreen: false, hostHoldsEscape: false };
  const key = (k: string, mods: Partial<{ ctrlKey: boolean; metaKey: boolean; altKey: boolean }> = {}) => ({
    key: k,
    ctrlKey: false,
    metaKey: false,
    altKey: false,
    ...mods,
  });
  it.each([
    // Outside a dialog these are the published view actions' keys, answered by the menu bar.
    { name: '0 is not the screen canvas own', e: key('0'), c: ctx, a: null },
    { name: 'F is not the screen canvas own', e: key('f'), c: ctx, a: null },
    { name: 'H hides the marks', e: key('h'), c: ctx, a: 'hideMarks' },
    { name: '0 fits in a dialog', e: key('0'), c: { ...ctx, inDialog: true }, a: 'fit' },
    { name: '= zooms in in a dialog', e: key('='), c: { ...ctx, inDialog: true }, a: 'zoomIn' },
    { name: '- zooms out in a dialog', e: key('-'), c: { ...ctx, inDialog: true }, a: 'zoomOut' },
    { name: 'F does nothing in a dialog', e: key('F'), c: { ...ctx, inDialog: true }, a: null },
    { name: 'H does nothing in a dialog', e: key('h'), c: { ...ctx, inDialog: true }, a: null },
    { name: 'ignored in text fields', e: key('0'), c: { ...ctx, inDialog: true, inTextEntry: true }, a: null },
    { name: 'ignored under another modal dialog', e: key('+'), c: { ...ctx, inDialog: true, blockedByModal: true }, a: null },
    { name: 'ignored with Ctrl', e: key('0', { ctrlKey: true }), c: { ...ctx, inDialog: true }, a: null },
    { name: 'Escape leaves full screen', e: key('Escape'), c: { ...ctx, fullscreen: true }, a: 'leaveFullscreen' },
    { name: 'Escape waits while a shape is selected', e: key('Escape'), c: { ...ctx, fullscreen: true, hostHoldsEscape: true }, a: null },
  ])('$name', ({ e, c, a }) => expect(canvasKeyAction(e, c)).toBe(a));
});

describe('measuring line', () => {
  const wide = { width: 1000, height: 1000 };
  it.each([
    { name: 'free', to: [0.3, 0.02], straight: false, b: [0.3, 0.02], len: Math.hypot(300, 20) },
    { name: 'Shift: 300 across and 20 down stays horizontal', to: [0.3, 0.02], straight: true, b: [0.3, 0], len: 300 },
    { name: 'Shift: mostly down stays vertical', to: [0.01, 0.4], straight: true, b: [0, 0.4], len: 400 },
    { name: 'pointer past the picture is clamped', to: [1.5, 0], straight: false, b: [1, 0], len: 1000 },
  ])('$name', ({ to, straight, b, len }) => {
    const line = lineTo(frac(0, 0), frac(to[0], to[1]), wide, straight);
    expect([line.b.x, line.b.y]).toEqual(b);
    expect(lineLengthPx(line, wide)).toBeCloseTo(len, 9);
  });
});
