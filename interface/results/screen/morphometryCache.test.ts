import { describe, expect, it } from 'vitest';
import { computeMorphometry, type ValueSummary } from '../../images/measure';
import { analysis, det, img, label } from '../summary/testFixtures.testkit';
import { analysisMorphometry, combineSummaries } from './morphometryCache';

function near(a: ValueSummary, b: ValueSummary) {
  expect(a.n).toBe(b.n);
  for (const k of ['mean', 'sd'] as const) {
    if (Number.isNaN(b[k])) expect(a[k]).toBeNaN();
    else expect(Math.abs(a[k] - b[k])).toBeLessThanOrEqual(1e-9 * Math.max(1, Math.abs(b[k])));
  }
}

describe('morphometry put together image by image', () => {
  const labels = [label('l1'), label('l2')];
  const a = analysis([
    img('i1', {
      pixelSizeUm: 0.5,
      detections: [det('l1', { w: 0.02, h: 0.03 }), det('l2', { w: 0.05, h: 0.05, shape: 'ellipse' }), det('l1', { deleted: true })],
    }),
    img('i2', { pixelSizeUm: 0.25, detections: [det('l1', { w: 0.1, h: 0.04 })] }),
    img('i3', { detections: [det('l1')] }),
    img('i4', { status: 'pending', pixelSizeUm: 1, detections: [det('l2')] }),
    img('i5', { pixelSizeUm: 0.5, detections: [] }),
  ]);

  it('equals the morphometry of all images at once', () => {
    const whole = computeMorphometry(a.images, labels, { pixelSizeUm: undefined });
    const parts = analysisMorphometry(a.images, labels, { pixelSizeUm: undefined });
    expect([parts.calibrated, parts.uncalibrated]).toEqual([whole.calibrated, whole.uncalibrated]);
    expect(parts.images.map((r) => r.image.id)).toEqual(whole.images.map((r) => r.image.id));
    parts.byLabel.forEach((l, k) => {
      expect(l.diameters.flat()).toEqual(whole.byLabel[k].diameters);
      near(l.diameter, whole.byLabel[k].diameter);
      near(l.area, whole.byLabel[k].area);
      near(l.density, whole.byLabel[k].density);
    });
    near(parts.density, whole.density);
    near(parts.diameter, whole.diameter);
  });

  it('measures an image again only when its record or the calibration changes', () => {
    const first = analysisMorphometry(a.images, labels, null);
    const again = analysisMorphometry(a.images, [...labels], null);
    expect(again.images[0]).toBe(first.images[0]);
    const recalibrated = analysisMorphometry(a.images, labels, { pixelSizeUm: 2 });
    expect(recalibrated.calibrated).toBe(4);
  });

  it.each([
    { name: 'nothing', parts: [], want: { n: 0, mean: NaN, sd: NaN } },
    { name: 'one value', parts: [{ n: 1, mean: 4, sd: NaN }], want: { n: 1, mean: 4, sd: NaN } },
    {
      name: 'singles and a pair',
      parts: [
        { n: 1, mean: 1, sd: NaN },
        { n: 2, mean: 2.5, sd: Math.SQRT1_2 },
        { n: 0, mean: NaN, sd: NaN },
      ],
      want: { n: 3, mean: 2, sd: 1 },
    },
  ])('combines $name', ({ parts, want }) => {
    near(combineSummaries(parts), want);
  });
});
