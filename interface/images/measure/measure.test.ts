import { describe, expect, it } from 'vitest';
import type { AnalysisImage, Detection, Label } from '../../projects/types';
import {
  computeMorphometry,
  densityPerMm2,
  detectionSizeUm,
  effectivePixelSizeUm,
  formatDensity,
  formatMeasure,
  formatPixelSize,
  formatUm,
  formatUm2,
  imageAreaMm2,
  umPerPixelFromLine,
} from './index';

const image = (over: Partial<AnalysisImage>): AnalysisImage =>
  ({ id: 'img_1', name: 'a.png', width: 1000, height: 500, status: 'done', detections: [], ...over }) as AnalysisImage;
const det = (id: string, labelId: string, shape: 'rect' | 'ellipse', w: number, h: number, deleted = false): Detection => ({
  id,
  labelId,
  shape,
  x: 0,
  y: 0,
  w,
  h,
  source: 'ai',
  ...(deleted && { deleted }),
});

describe('measurement helpers', () => {
  it.each([
    { name: 'image value wins', img: { pixelSizeUm: 0.5 }, project: { pixelSizeUm: 2 }, want: 0.5 },
    { name: 'project value applies', img: {}, project: { pixelSizeUm: 2 }, want: 2 },
    { name: 'a zero image value is none', img: { pixelSizeUm: 0 }, project: { pixelSizeUm: 2 }, want: 2 },
    { name: 'negative and NaN are none', img: { pixelSizeUm: NaN }, project: { pixelSizeUm: -1 }, want: null },
    { name: 'no project', img: {}, project: null, want: null },
  ])('effective pixel size: $name', ({ img, project, want }) => {
    expect(effectivePixelSizeUm(img, project)).toBe(want);
  });

  it('measures a rect and an ellipse of the same box', () => {
    const img = { width: 1000, height: 500 };
    const rect = detectionSizeUm({ shape: 'rect', w: 0.02, h: 0.04 }, img, 0.5);
    const ellipse = detectionSizeUm({ shape: 'ellipse', w: 0.02, h: 0.04 }, img, 0.5);
    expect(rect).toMatchObject({ width: 10, height: 10, area: 100 });
    expect(rect.diameter).toBeCloseTo(Math.sqrt(400 / Math.PI), 9);
    expect(ellipse.area).toBeCloseTo(25 * Math.PI, 9);
    expect(ellipse.diameter).toBeCloseTo(10, 9);
  });

  it.each([
    { name: 'calibrated field', count: 30, um: 0.5, want: 240 },
    { name: 'empty field', count: 0, um: 0.5, want: 0 },
    { name: 'zero pixel size', count: 30, um: 0, want: NaN },
  ])('density: $name', ({ count, um, want }) => {
    expect(densityPerMm2(count, { width: 1000, height: 500 }, um)).toBe(want);
  });

  it('gives the field area in mm²', () => {
    expect(imageAreaMm2({ width: 2000, height: 1000 }, 1)).toBe(2);
  });

  it.each([
    { name: '100 µm over 400 px', px: 400, len: 100, unit: 'µm' as const, want: 0.25 },
    { name: '0.1 mm over 400 px', px: 400, len: 0.1, unit: 'mm' as const, want: 0.25 },
    { name: 'no line', px: 0, len: 100, unit: 'µm' as const, want: null },
    { name: 'no length', px: 400, len: 0, unit: 'mm' as const, want: null },
    { name: 'negative length', px: 400, len: -5, unit: 'µm' as const, want: null },
  ])('µm per pixel from a line: $name', ({ px, len, unit, want }) => {
    const got = umPerPixelFromLine(px, len, unit);
    if (want === null) expect(got).toBeNull();
    else expect(got).toBeCloseTo(want, 12);
  });

  it.each([
    { x: 1234.56, want: '1.235' },
    { x: 100, want: '100' },
    { x: 99.95, want: '100,0' },
    { x: 20, want: '20,0' },
    { x: 10, want: '10,0' },
    { x: 9.999, want: '10,00' },
    { x: 1, want: '1,00' },
    { x: 0.5, want: '0,50' },
    { x: 0.12345, want: '0,1235' },
    { x: -12.34, want: '-12,3' },
    { x: NaN, want: '–' },
    { x: Infinity, want: '–' },
  ])('formatMeasure($x) = $want', ({ x, want }) => {
    expect(formatMeasure(x)).toBe(want);
  });

  it('adds units, and a dash without a number', () => {
    expect([formatUm(20), formatUm2(314.159), formatDensity(24), formatUm(NaN), formatDensity(Infinity)]).toEqual([
      '20,0 µm',
      '314 µm²',
      '24,0 cél/mm²',
      '–',
      '–',
    ]);
  });

  it.each([
    { v: 0.25, want: '0,25 µm/px' },
    { v: 0.325, want: '0,325 µm/px' },
    { v: 2, want: '2 µm/px' },
    { v: 0.000123456, want: '0,0001 µm/px' },
    { v: null, want: 'Sin calibrar' },
    { v: undefined, want: 'Sin calibrar' },
    { v: 0, want: 'Sin calibrar' },
  ])('formatPixelSize($v) = $want', ({ v, want }) => {
    expect(formatPixelSize(v)).toBe(want);
  });
});

describe('computeMorphometry', () => {
  const labels: Label[] = [
    { id: 'l_a', name: 'Viva', color: '#0f0', description: '' },
    { id: 'l_b', name: 'Muerta', color: '#f00', description: '' },
  ];
  // Worked by hand: image 1 is 500 × 250 µm (0.125 mm²), image 2 is 200 × 200 µm (0.04 mm²).
  const images = [
    image({
      id: 'img_1',
      pixelSizeUm: 0.5,
      detections: [
        det('d1', 'l_a', 'rect', 0.02, 0.04), // 10 × 10 µm, 100 µm²
        det('d2', 'l_a', 'ellipse', 0.04, 0.08), // 20 × 20 µm, 100π µm², diameter 20
        det('d3', 'l_b', 'rect', 0.5, 0.5, true), // deleted: not counted
        det('d4', 'l_gone', 'rect', 0.02, 0.04), // label not listed: totals only
      ],
    }),
    image({ id: 'img_2', width: 100, height: 100, pixelSizeUm: 2, detections: [det('d5', 'l_b', 'ellipse', 0.1, 0.1)] }),
    image({ id: 'img_3', detections: [det('d6', 'l_a', 'rect', 0.1, 0.1)] }),
    image({ id: 'img_4', status: 'error', pixelSizeUm: 1, detections: [det('d7', 'l_a', 'rect', 0.1, 0.1)] }),
  ];
  const m = computeMorphometry(images, labels, null);
  const rectDiameter = Math.sqrt(400 / Math.PI);

  it('counts calibrated and uncalibrated done images only', () => {
    expect([m.calibrated, m.uncalibrated]).toEqual([2, 1]);
    expect(m.images.map((r) => r.image.id)).toEqual(['img_1', 'img_2']);
  });

  it('gives each image its area, densities and mean diameter', () => {
    const [one, two] = m.images;
    expect(one.areaMm2).toBeCloseTo(0.125, 12);
    expect(one.densityTotal).toBeCloseTo(24, 9);
    expect(one.densityByLabel).toEqual({ l_a: expect.closeTo(16, 9), l_b: 0 });
    expect(one.meanDiameterUm).toBeCloseTo((2 * rectDiameter + 20) / 3, 9);
    expect(two.densityTotal).toBeCloseTo(25, 9);
    expect(two.densityByLabel).toEqual({ l_a: 0, l_b: expect.closeTo(25, 9) });
  });

  it('summarises per label and overall', () => {
    const [a, b] = m.byLabel;
    expect(a.label.id).toBe('l_a');
    expect(a.diameters).toEqual([expect.closeTo(rectDiameter, 9), expect.closeTo(20, 9)]);
    expect(a.area.mean).toBeCloseTo((100 + 100 * Math.PI) / 2, 9);
    expect(a.density).toMatchObject({ n: 2, mean: expect.closeTo(8, 9) });
    expect(b.diameter).toMatchObject({ n: 1, mean: expect.closeTo(20, 9) });
    expect(b.diameter.sd).toBeNaN();
    expect(m.density).toMatchObject({ n: 2, mean: expect.closeTo(24.5, 9), sd: expect.closeTo(Math.SQRT1_2, 9) });
    // The detection of the unlisted label is not among the labelled diameters.
    expect(m.diameter.n).toBe(3);
    expect(m.diameter.mean).toBeCloseTo((rectDiameter + 40) / 3, 9);
  });
});
