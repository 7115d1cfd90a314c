import { describe, expect, it } from 'vitest';
import { densityPerMm2, effectivePixelSizeUm, imageAreaMm2 } from './calibration';

describe('effectivePixelSizeUm', () => {
  it.each([
    { name: 'image value wins', image: 0.5, project: 2, want: 0.5 },
    { name: 'project value when the image has none', image: undefined, project: 2, want: 2 },
    { name: 'invalid image value falls back', image: 0, project: 2, want: 2 },
    { name: 'infinite value is none', image: Infinity, project: undefined, want: null },
    { name: 'negative project value is none', image: undefined, project: -1, want: null },
    { name: 'uncalibrated', image: undefined, project: undefined, want: null },
  ])('$name', ({ image, project, want }) => {
    expect(effectivePixelSizeUm({ pixelSizeUm: image }, { pixelSizeUm: project })).toBe(want);
  });

  it('accepts no project', () => expect(effectivePixelSizeUm({ pixelSizeUm: 3 }, null)).toBe(3));
});

describe('densityPerMm2', () => {
  // 1000 × 500 px at 2 µm/px is 2 mm × 1 mm.
  it.each([
    { name: 'calibrated image', size: { width: 1000, height: 500 }, count: 40, area: 2, want: 20 },
    { name: 'empty image', size: { width: 0, height: 500 }, count: 40, area: 0, want: NaN },
  ])('$name', ({ size, count, area, want }) => {
    expect(imageAreaMm2(size, 2)).toBeCloseTo(area, 12);
    const v = densityPerMm2(count, size, 2);
    if (Number.isNaN(want)) expect(v).toBeNaN();
    else expect(v).toBeCloseTo(want, 12);
  });
});
