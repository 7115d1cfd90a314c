import '../../app/storeForTests.testkit';
import { describe, expect, it } from 'vitest';
import type { Detection, HemocytometerGrid } from '../../projects/types';
import { signedInStore } from '../../experiment/testRig.testkit';
import { chamberFooter, chamberRows } from './chamberRows';
import { moveBox, resizeBox } from './gesture';
import {
  CALIBRATION_TOO_LARGE,
  WARN_FEW_CELLS,
  WARN_NO_CELLS,
  WARN_NO_LIVE,
  WARN_NO_SQUARE,
  countHemocytometer,
  defaultGrid,
  fitGridToCalibration,
  formatConcentration,
  gridAuditText,
  isLiveLabelName,
  readGrid,
  squareAt,
} from './grid';
import { removeGridWithUndo, setGrid } from './gridActions';

// Edges that binary fractions hold exactly, so a point on an edge is really on it.
const BOX = { x: 0.25, y: 0.25, w: 0.375, h: 0.75 };
const grid = (over: Partial<HemocytometerGrid> = {}): HemocytometerGrid => ({
  box: { x: 0, y: 0, w: 0.9, h: 0.9 },
  squares: [0, 2, 6, 8],
  dilution: 1,
  liveLabelIds: ['l_viva'],
  ...over,
});

/** `n` cells centred in large square `index` of a 0.9 × 0.9 grid at the origin. */
function cellsIn(index: number, n: number, labelId = 'l_viva'): Detection[] {
  const cx = (index % 3) * 0.3 + 0.15;
  const cy = Math.floor(index / 3) * 0.3 + 0.15;
  return Array.from({ length: n }, (_, i) => ({
    id: `d_${index}_${i}_${labelId}`,
    shape: 'ellipse',
    x: cx - 0.01,
    y: cy - 0.01,
    w: 0.02,
    h: 0.02,
    labelId,
    source: 'ai',
  }));
}

describe('squares from positions', () => {
  it.each([
    { name: 'top-left corner of the grid', x: 0.25, y: 0.25, out: 0 },
    { name: 'centre', x: 0.4375, y: 0.625, out: 4 },
    { name: 'bottom right square', x: 0.62, y: 0.99, out: 8 },
    { name: 'on an inner edge: the square to the right', x: 0.375, y: 0.3, out: 1 },
    { name: 'on an inner edge: the square below', x: 0.3, y: 0.5, out: 3 },
    { name: 'on the outer right edge', x: 0.625, y: 0.3, out: -1 },
    { name: 'on the outer bottom edge', x: 0.3, y: 1, out: -1 },
    { name: 'left of the grid', x: 0.2, y: 0.3, out: -1 },
    { name: 'NaN x', x: NaN, y: 0.3, out: -1 },
    { name: 'NaN y', x: 0.3, y: NaN, out: -1 },
    { name: 'infinite x', x: Infinity, y: 0.3, out: -1 },
  ])('$name → $out', ({ x, y, out }) => expect(squareAt(BOX, x, y)).toBe(out));

  it.each([
    { name: 'zero width', box: { x: 0.1, y: 0.1, w: 0, h: 0.5 } },
    { name: 'zero size', box: { x: 0.1, y: 0.1, w: 0, h: 0 } },
    { name: 'NaN height', box: { x: 0.1, y: 0.1, w: 0.5, h: NaN } },
  ])('a degenerate box ($name) holds no point', ({ box }) => {
    expect(squareAt(box, 0.1, 0.1)).toBe(-1);
    expect(squareAt(box, 0.3, 0.3)).toBe(-1);
  });

  it('a cell centred on the outer top or left edge counts; on the bottom or right edge it does not', () => {
    const g = grid({ box: { x: 0.25, y: 0.25, w: 0.5, h: 0.5 }, squares: [0, 1, 2, 3, 4, 5, 6, 7, 8] });
    const at = (id: string, cx: number, cy: number): Detection => ({
      id,
      shape: 'rect',
      x: cx - 0.02,
      y: cy - 0.02,
      w: 0.04,
      h: 0.04,
      labelId: 'l',
      source: 'ai',
    });
    const r = countHemocytometer(g, [at('top', 0.5, 0.25), at('left', 0.25, 0.5), at('bottom', 0.5, 0.75), at('right', 0.75, 0.5)]);
    expect(r.cellsCounted).toBe(2);
    expect(r.squares[1].total).toBe(1);
    expect(r.squares[3].total).toBe(1);
  });
});

describe('stored grids are checked when read', () => {
  it.each([
    { name: 'zero width', raw: { box: { x: 0, y: 0, w: 0, h: 0.5 }, squares: [0], dilution: 1, liveLabelIds: [] }, ok: false },
    { name: 'negative height', raw: { box: { x: 0, y: 0, w: 0.5, h: -0.5 }, squares: [0], dilution: 1, liveLabelIds: [] }, ok: false },
    { name: 'NaN position', raw: { box: { x: NaN, y: 0, w: 0.5, h: 0.5 } }, ok: false },
    { name: 'size as text', raw: { box: { x: 0, y: 0, w: '0.5', h: 0.5 } }, ok: false },
    { name: 'no box', raw: { squares: [0] }, ok: false },
    { name: 'not an object', raw: 'grid', ok: false },
  ])('$name is no grid', ({ raw, ok }) => expect(readGrid(raw) !== null).toBe(ok));

  it('keeps a sound grid, dropping stray squares and reading a bad dilution as 1', () => {
    const raw = { box: { x: 0.1, y: 0.1, w: 0.5, h: 0.5 }, squares: [8, 2, 2, 9, -1, 1.5, '3', 0], dilution: 0, liveLabelIds: ['a', 4] };
    expect(readGrid(raw)).toEqual({ box: { x: 0.1, y: 0.1, w: 0.5, h: 0.5 }, squares: [0, 2, 8], dilution: 1, liveLabelIds: ['a'] });
  });

  it('a damaged grid in a done image leaves the results section without that row instead of failing', () => {
    const images = [
      { id: 'i1', name: 'a.png', width: 10, height: 10, status: 'done' as const, detections: cellsIn(0, 3), hemocytometer: grid() },
      {
        id: 'i2',
        name: 'b.png',
        width: 10,
        height: 10,
        status: 'done' as const,
        detections: cellsIn(0, 3),
        hemocytometer: { ...grid(), box: { x: 0, y: 0, w: 0, h: 0 } },
      },
    ];
    expect(chamberRows({ images }).map((r) => r.image.id)).toEqual(['i1']);
  });
});

describe('live labels by default', () => {
  it.each([
    ['Vivas', true],
    ['Live cells', true],
    ['Viables', true],
    ['viable', true],
    ['Células vivas', true],
    ['Muertas', false],
    ['Dead', false],
    ['No viables', false],
    ['No   viables', false],
    ['No-viables', false],
    ['no_viables', false],
    ['Inviables', false],
    ['Non-viable', false],
    ['Not alive', false],
    ['No vivas', false],
    ['Otras', false],
  ])('%s → %s', (name, live) => expect(isLiveLabelName(name as string)).toBe(live));

  it('a default grid is a centred square of 0.8 × the shorter side with the live labels', () => {
    const labels = [
      { id: 'a', name: 'Vivas' },
      { id: 'b', name: 'Inviables' },
      { id: 'c', name: 'Live' },
    ];
    const g = defaultGrid({ width: 1000, height: 600 }, labels);
    expect(g.box.x).toBeCloseTo(0.26, 12);
    expect(g.box.y).toBeCloseTo(0.1, 12);
    expect(g.box.w).toBeCloseTo(0.48, 12);
    expect(g.box.h).toBeCloseTo(0.8, 12);
    expect(g).toMatchObject({ squares: [0, 2, 6, 8], dilution: 1, liveLabelIds: ['a', 'c'] });
  });
});

describe('concentration', () => {
  it('40, 50, 45 and 65 cells at dilution 2: 1,00 × 10⁶ cells/mL and an uneven count', () => {
    const dets = [...cellsIn(0, 40), ...cellsIn(2, 30), ...cellsIn(2, 20, 'l_muerta'), ...cellsIn(6, 45), ...cellsIn(8, 65), ...cellsIn(4, 7)];
    const r = countHemocytometer(grid({ dilution: 2 }), dets);
    expect(r.counted.map((s) => s.total)).toEqual([40, 50, 45, 65]);
    expect(r.squares[4].total).toBe(7);
    expect(r.meanPerSquare).toBe(50);
    expect(r.concentration).toBe(1e6);
    expect(formatConcentration(r.concentration)).toBe('1,00 × 10⁶');
    expect(r.liveConcentration).toBe((180 / 4) * 2e4);
    expect(r.viability).toBe(180 / 200);
    expect(r.cv).toBeCloseTo(0.216, 3);
    expect(r.warnings).toEqual(['El conteo es desparejo entre cuadros (CV 22 %). Puede haber mala carga, burbujas o agregados.']);
  });

  it.each([
    { name: 'no square chosen', g: grid({ squares: [] }), dets: cellsIn(0, 12), warnings: [WARN_NO_SQUARE], conc: NaN },
    { name: 'no cell in the chosen squares', g: grid(), dets: cellsIn(4, 12), warnings: [WARN_NO_CELLS], conc: 0 },
    {
      name: 'no live label chosen',
      g: grid({ squares: [0, 2], liveLabelIds: [] }),
      dets: [...cellsIn(0, 12), ...cellsIn(2, 11)],
      warnings: [WARN_NO_LIVE],
      conc: 115000,
    },
    { name: 'nine cells in one square', g: grid({ squares: [0] }), dets: cellsIn(0, 9), warnings: [WARN_FEW_CELLS], conc: 90000 },
    { name: 'a dilution of 0 counts as 1', g: grid({ squares: [0], dilution: 0 }), dets: cellsIn(0, 20), warnings: [], conc: 200000 },
    {
      name: 'deleted detections are not counted',
      g: grid({ squares: [0] }),
      dets: [...cellsIn(0, 20), ...cellsIn(0, 5).map((d) => ({ ...d, id: d.id + 'x', deleted: true }))],
      warnings: [],
      conc: 200000,
    },
  ])('$name', ({ g, dets, warnings, conc }) => {
    const r = countHemocytometer(g, dets);
    expect(r.warnings).toEqual(warnings);
    expect(r.concentration).toBe(conc);
  });

  it.each([
    [0, '0'],
    [NaN, '–'],
    [Infinity, '–'],
    [1_250_000, '1,25 × 10⁶'],
    // The rounded mantissa reaches 10: it belongs to the next power.
    [999_700, '1,00 × 10⁶'],
    [999_499, '9,99 × 10⁵'],
    [9_995, '1,00 × 10⁴'],
    [99_950_000, '1,00 × 10⁸'],
    [1_000_000, '1,00 × 10⁶'],
    [10, '1,00 × 10¹'],
    [3.5, '3,50 × 10⁰'],
    [0.00123, '1,23 × 10⁻³'],
    [0.001, '1,00 × 10⁻³'],
    [1.2e-12, '1,20 × 10⁻¹²'],
  ])('%d → %s', (v, text) => expect(formatConcentration(v as number)).toBe(text));

  it('audit texts number the squares from 1 and write the dilution in es-AR', () => {
    expect(gridAuditText(grid({ dilution: 2.5 }))).toBe('cuadros 1, 3, 7, 9 · dilución 2,5');
    expect(gridAuditText(grid({ squares: [], dilution: 1000 }))).toBe('cuadros — · dilución 1.000');
    expect(gridAuditText(null)).toBe('sin cuadrícula');
  });

  it('the results footer averages the finite values only', () => {
    const rows = [1e6, NaN, 3e6].map((c, i) => ({ result: { concentration: c, liveConcentration: c / 2, viability: i === 2 ? NaN : 0.5 } }));
    const f = chamberFooter(rows as never);
    expect(f.mean).toEqual({ concentration: 2e6, liveConcentration: 1e6, viability: 0.5 });
    expect(f.sd.concentration).toBeCloseTo(Math.SQRT2 * 1e6, 3);
    expect(f.sd.viability).toBe(0);
  });
});

describe('fitting to the calibration and moving by hand', () => {
  const img = { width: 1000, height: 1000 };
  it('a grid of 3 mm that does not fit is refused; one that fits keeps its centre and stays inside', () => {
    expect(fitGridToCalibration(grid(), 2, img)).toEqual({ error: CALIBRATION_TOO_LARGE });
    const fitted = fitGridToCalibration(grid({ box: { x: 0.7, y: 0.1, w: 0.2, h: 0.2 } }), 5, img);
    expect(fitted).toEqual({ grid: expect.objectContaining({ box: { x: 0.4, y: 0, w: 0.6, h: 0.6 } }) });
    const centred = fitGridToCalibration(grid({ box: { x: 0.4, y: 0.4, w: 0.2, h: 0.2 } }), 10, img);
    expect('grid' in centred && centred.grid.box).toEqual({ x: 0.35, y: 0.35, w: 0.3, h: 0.3 });
  });

  it('a move keeps the centre inside the picture; a corner resize stays square unless free, and never below its minimum', () => {
    expect(moveBox({ x: 0.5, y: 0.5, w: 0.4, h: 0.2 }, 0.9, -0.9)).toEqual({ x: 0.8, y: -0.1, w: 0.4, h: 0.2 });
    const start = { x: 0.1, y: 0.1, w: 0.2, h: 0.2 };
    const wide = { width: 1000, height: 500 };
    // South-east corner dragged to (500, 200) px: 400 × 150 → square 400 px.
    expect(resizeBox(start, 'se', { x: 500, y: 200 }, wide, 30, false)).toEqual({ x: 0.1, y: 0.1, w: 0.4, h: 0.8 });
    expect(resizeBox(start, 'se', { x: 500, y: 200 }, wide, 30, true)).toEqual({ x: 0.1, y: 0.1, w: 0.4, h: 0.3 });
    // North-west corner dragged past the fixed corner: the minimum side, anchored at the fixed corner.
    const nw = resizeBox(start, 'nw', { x: 900, y: 400 }, wide, 30, false);
    expect(nw.x * 1000 + nw.w * 1000).toBeCloseTo(300, 9);
    expect(nw.w * 1000).toBeCloseTo(30, 9);
    expect(nw.h * 500).toBeCloseTo(30, 9);
  });
});

describe('setting a grid on an image', () => {
  const rig = (locked = false) =>
    signedInStore([
      {
        ...(locked ? { locked: { at: 1, by: 'x' } } : {}),
        images: [
          { id: 'i1', name: 'uno.png', width: 10, height: 10, status: 'done', detections: [] },
          { id: 'i2', name: 'dos.png', width: 10, height: 10, status: 'done', detections: [], hemocytometer: grid() },
        ],
      },
    ]);

  it.each([
    { name: 'a missing analysis', locked: false, args: ['a_x', 'i1', grid()] as const },
    { name: 'a missing image', locked: false, args: ['a_1', 'i9', grid()] as const },
    { name: 'a locked analysis', locked: true, args: ['a_1', 'i1', grid()] as const },
    { name: 'removing a grid the image does not have', locked: false, args: ['a_1', 'i1', null] as const },
    { name: 'a grid without size', locked: false, args: ['a_1', 'i1', grid({ box: { x: 0, y: 0, w: 0, h: 0.2 } })] as const },
  ])('refuses $name and writes no audit entry', ({ locked, args }) => {
    const { get, a } = rig(locked);
    const before = a();
    expect(setGrid(get, args[0], args[1], args[2])).toEqual({ ok: false });
    expect(a()).toBe(before);
  });

  it('writes the grid with one audit entry, answers the previous grid, and a removal can be undone', () => {
    const { get, a } = rig();
    expect(setGrid(get, 'a_1', 'i1', grid({ squares: [4], dilution: 2 }))).toEqual({ ok: true, prev: null });
    expect(a().images[0].hemocytometer?.squares).toEqual([4]);
    expect(setGrid(get, 'a_1', 'i1', grid({ squares: [4], dilution: 2 }))).toEqual({ ok: true, prev: grid({ squares: [4], dilution: 2 }) });
    expect(removeGridWithUndo(get, 'a_1', 'i2', 'Se quitó la cuadrícula de «dos.png»')).toBe(true);
    expect('hemocytometer' in a().images[1]).toBe(false);
    const toast = get().toasts.at(-1)!;
    expect(toast.text).toBe('Se quitó la cuadrícula de «dos.png»');
    toast.action!.run();
    expect(a().images[1].hemocytometer).toEqual(grid());
    expect(a().audit!.map((e) => [e.action, e.imageId, e.from, e.to, e.user])).toEqual([
      ['hemocytometer', 'i1', 'sin cuadrícula', 'cuadros 5 · dilución 2', 'ana@lab.org'],
      ['hemocytometer', 'i2', 'cuadros 1, 3, 7, 9 · dilución 1', 'sin cuadrícula', 'ana@lab.org'],
      ['hemocytometer', 'i2', 'sin cuadrícula', 'cuadros 1, 3, 7, 9 · dilución 1', 'ana@lab.org'],
    ]);
  });
});
