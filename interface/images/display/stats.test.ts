import { describe, expect, it } from 'vitest';
import { defaultDisplay } from './displayModel';
import { autoLevels, channelLevels, pixelStatsFromRgba, previewSize } from './stats';

function pictureOf(runs: [count: number, r: number, g: number, b: number][]): Uint8ClampedArray {
  return new Uint8ClampedArray(runs.flatMap(([n, r, g, b]) => Array.from({ length: n }, () => [r, g, b, 255]).flat()));
}

describe('previewSize', () => {
  it.each([
    { name: 'large landscape', w: 1000, h: 500, out: { width: 384, height: 192 } },
    { name: 'large portrait', w: 768, h: 3072, out: { width: 96, height: 384 } },
    { name: 'small is never enlarged', w: 100, h: 50, out: { width: 100, height: 50 } },
    { name: 'thin strip keeps 1 px', w: 10000, h: 10, out: { width: 384, height: 1 } },
  ])('$name', ({ w, h, out }) => expect(previewSize(w, h)).toEqual(out));
});

describe('pixelStatsFromRgba', () => {
  it.each([
    {
      name: 'grey pixels',
      data: pictureOf([
        [3, 7, 7, 7],
        [1, 200, 200, 200],
      ]),
      count: 4,
      grayscale: true,
    },
    {
      name: 'one coloured pixel',
      data: pictureOf([
        [3, 7, 7, 7],
        [1, 20, 20, 21],
      ]),
      count: 4,
      grayscale: false,
    },
  ])('$name', ({ data, count, grayscale }) => {
    const s = pixelStatsFromRgba(data);
    expect(s.count).toBe(count);
    expect(s.grayscale).toBe(grayscale);
    expect(s.histograms.map((h) => h.reduce((a, b) => a + b, 0))).toEqual([count, count, count]);
    expect(s.histograms[0][7]).toBe(3);
  });
});

describe('autoLevels', () => {
  it.each([
    {
      name: 'flat picture at 100 falls back to 0 and 255',
      runs: [[1000, 100, 100, 100]],
      out: [
        [0, 255],
        [0, 255],
        [0, 255],
      ],
    },
    {
      name: 'empty picture',
      runs: [],
      out: [
        [0, 255],
        [0, 255],
        [0, 255],
      ],
    },
    {
      name: 'outliers within 0.35 % are clipped',
      runs: [
        [3, 5, 5, 5],
        [500, 50, 50, 50],
        [494, 150, 150, 150],
        [3, 250, 250, 250],
      ],
      out: [
        [50, 150],
        [50, 150],
        [50, 150],
      ],
    },
    {
      name: 'outliers above 0.35 % are kept',
      runs: [
        [4, 5, 5, 5],
        [500, 50, 50, 50],
        [496, 150, 150, 150],
      ],
      out: [
        [5, 150],
        [5, 150],
        [5, 150],
      ],
    },
    {
      name: 'colour picture gets one window per channel',
      runs: [
        [500, 10, 40, 0],
        [500, 90, 200, 0],
      ],
      out: [
        [10, 90],
        [40, 200],
        [0, 255],
      ],
    },
  ] as { name: string; runs: [number, number, number, number][]; out: number[][] }[])('$name', ({ runs, out }) => {
    const base = defaultDisplay(['DAPI']);
    base.channels[1] = { ...base.channels[1], visible: false, gamma: 2 };
    const result = autoLevels(base, pixelStatsFromRgba(pictureOf(runs)));
    expect(result.channels.map((c) => [c.min, c.max])).toEqual(out);
    expect(result.channels.map((c) => [c.name, c.visible, c.gamma])).toEqual([
      ['DAPI', true, 1],
      ['Verde', false, 2],
      ['Azul', true, 1],
    ]);
  });

  it('greyscale pictures copy the first channel to all three', () => {
    const stats = pixelStatsFromRgba(
      pictureOf([
        [500, 30, 30, 30],
        [500, 60, 60, 60],
      ]),
    );
    stats.histograms[2].fill(0);
    const result = autoLevels(defaultDisplay(), stats);
    expect(result.channels.map((c) => [c.min, c.max])).toEqual([
      [30, 60],
      [30, 60],
      [30, 60],
    ]);
  });

  it.each([
    { name: 'walk up stops below 255 on an empty histogram', hist: new Array(256).fill(0), count: 0, out: { min: 0, max: 255 } },
    { name: 'single full bin at the top', hist: Array.from({ length: 256 }, (_, i) => (i === 255 ? 10 : 0)), count: 10, out: { min: 0, max: 255 } },
  ])('channelLevels: $name', ({ hist, count, out }) => expect(channelLevels(hist, count)).toEqual(out));
});
