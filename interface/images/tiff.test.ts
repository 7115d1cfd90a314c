import { describe, expect, it } from 'vitest';
import { gradientValues, twelveBitGradientTiff } from './hostileFiles.testkit';
import { readTiff, undrawableText, type TiffPicture } from './tiff';
import { buildTiff, greyPage, type FixturePage } from './tiffFixtures.testkit';
import { percentileRange, toEightBit } from './tiffPixels';
import { pixelSizeFromTiff, tiffChannelNames, unitToMicrometres } from './tiffTags';

const ramp = (n: number, scale = 1) => Array.from({ length: n }, (_, i) => i * scale);
const constant = (n: number, v: number) => Array(n).fill(v) as number[];
const channel = (picture: TiffPicture, c: number) => Array.from({ length: picture.width * picture.height }, (_, i) => picture.rgba[i * 4 + c]);

describe('single pages wider than 8 bits', () => {
  it('stretches a 16-bit grey page between its extreme percentiles', () => {
    const picture = readTiff(buildTiff([greyPage(40, 25, 16, ramp(1000, 60))]));
    const red = channel(picture, 0);
    expect([red[0], red[999]]).toEqual([0, 255]);
    expect(red[500]).toBeGreaterThan(120);
    expect(red[500]).toBeLessThan(135);
    expect(channel(picture, 1)).toEqual(red);
    expect(channel(picture, 2)).toEqual(red);
    expect(channel(picture, 3)).toEqual(constant(1000, 255));
    expect(picture).toMatchObject({ width: 40, height: 25, bitDepth: 16, channels: 1 });
    expect(picture.channelNames).toBeUndefined();
  });

  it.each([
    { name: '+∞', odd: Infinity, shown: 255 },
    { name: '−∞', odd: -Infinity, shown: 0 },
    { name: 'NaN', odd: NaN, shown: 0 },
  ])('stretches a float page over its finite samples when one is $name', ({ odd, shown }) => {
    const values = ramp(1000, 0.5);
    values[7] = odd;
    const grey = channel(readTiff(buildTiff([{ width: 40, height: 25, bits: 32, float: true, values }])), 0);
    expect([grey[0], grey[7], grey[999]]).toEqual([0, shown, 255]);
    expect(grey[500]).toBeGreaterThan(120);
    expect(grey[500]).toBeLessThan(135);
  });

  it('reads a page without a finite sample: +∞ white, the rest black', () => {
    const grey = channel(readTiff(buildTiff([{ width: 2, height: 2, bits: 32, float: true, values: [NaN, Infinity, -Infinity, NaN] }])), 0);
    expect(grey).toEqual([0, 255, 0, 0]);
  });

  it('gives a black picture when every sample is equal', () => {
    const picture = readTiff(buildTiff([greyPage(4, 4, 16, constant(16, 700))]));
    expect(channel(picture, 0)).toEqual(constant(16, 0));
    expect(channel(picture, 3)).toEqual(constant(16, 255));
  });

  it('stretches the samples of one RGB page with one shared range', () => {
    const n = 1000;
    const values = ramp(n).flatMap((i) => [i * 10, 5000, i]);
    const picture = readTiff(buildTiff([{ width: 100, height: 10, bits: 16, samples: 3, values }]));
    expect(channel(picture, 0)[n - 1]).toBe(255);
    const green = channel(picture, 1);
    expect(green[0]).toBeGreaterThan(120);
    expect(green[0]).toBeLessThan(135);
    expect(Math.max(...channel(picture, 2))).toBeLessThan(30);
    expect(picture).toMatchObject({ bitDepth: 16, channels: 3 });
  });

  it.each([
    { name: '16-bit', bits: 16 as const, float: false, values: ramp(64, 1000) },
    { name: '32-bit unsigned', bits: 32 as const, float: false, values: ramp(64, 70000) },
    { name: '32-bit float', bits: 32 as const, float: true, values: ramp(64, 0.25) },
  ])('reads a big-endian $name file like its little-endian twin', ({ bits, float, values }) => {
    const page: FixturePage = { width: 8, height: 8, bits, float, values };
    const little = readTiff(buildTiff([page]));
    const big = readTiff(buildTiff([page], true));
    expect(big.rgba).toEqual(little.rgba);
    expect(channel(little, 0)[63]).toBeGreaterThanOrEqual(254);
    expect(channel(little, 0)[32]).toBeGreaterThan(100);
  });
});

describe('pages as channels', () => {
  it('stretches three 16-bit pages each with its own range', () => {
    const pages = [100, 10000, 60000].map((top) => greyPage(10, 10, 16, ramp(100, top / 99)));
    const picture = readTiff(buildTiff(pages));
    // Each channel reaches the top of the scale although their maxima differ 600-fold.
    for (const c of [0, 1, 2]) expect(channel(picture, c)[99]).toBeGreaterThanOrEqual(254);
    for (const c of [0, 1, 2]) expect(Math.abs(channel(picture, c)[50] - 128)).toBeLessThan(5);
    expect(picture).toMatchObject({ bitDepth: 16, channels: 3 });
  });

  it('keeps the channel pages of the first plane of an ImageJ hyperstack', () => {
    const description = 'ImageJ=1.54f\nimages=20\nchannels=2\nslices=10\nhyperstack=true\n';
    const pages = ramp(20).map((i) => greyPage(2, 2, 8, constant(4, 10 + i), i === 0 ? { description } : {}));
    const picture = readTiff(buildTiff(pages));
    expect([...picture.rgba.subarray(0, 4)]).toEqual([10, 11, 0, 255]);
    expect(picture).toMatchObject({ bitDepth: 8, channels: 2 });
  });

  it('takes red, green and blue from the first three full-size pages of a plain stack', () => {
    const pages = [
      greyPage(2, 2, 8, constant(4, 1)),
      greyPage(3, 2, 8, constant(6, 2)),
      greyPage(2, 2, 8, constant(4, 3), { subfileType: 1 }),
      ...ramp(7).map((i) => greyPage(2, 2, 8, constant(4, 4 + i))),
    ];
    const picture = readTiff(buildTiff(pages));
    expect([...picture.rgba.subarray(0, 4)]).toEqual([1, 4, 5, 255]);
    expect(picture.channels).toBe(3);
  });

  it.each([
    {
      name: 'OME channel names of the first page',
      pages: [
        greyPage(1, 1, 8, [0], { description: '<OME><Image><Pixels><Channel ID="c0" Name="DAPI"/><Channel Name="GFP"/></Pixels></Image></OME>' }),
        greyPage(1, 1, 8, [0], { pageName: 'ignored' }),
      ],
      names: ['DAPI', 'GFP'],
    },
    {
      name: 'page names, trimmed, empty ones dropped',
      pages: [
        greyPage(1, 1, 8, [0], { pageName: ' DAPI ' }),
        greyPage(1, 1, 8, [0], { pageName: '  ' }),
        greyPage(1, 1, 8, [0], { pageName: 'Cy5' }),
      ],
      names: ['DAPI', 'Cy5'],
    },
    { name: 'nothing', pages: [greyPage(1, 1, 8, [0]), greyPage(1, 1, 8, [0])], names: undefined },
  ])('names the channels from $name', ({ pages, names }) => {
    expect(readTiff(buildTiff(pages)).channelNames).toEqual(names);
  });
});

describe('whole-number samples of any width up to 16 bits', () => {
  /** What the stretch over [lo, hi] makes of each value. */
  const stretched = (values: number[], lo: number, hi: number) =>
    values.map((v) => Math.trunc(Math.min(255, Math.max(0, ((v - lo) * 255) / (hi - lo)))));
  const rampOf = (bits: number, n = 64) => ramp(n).map((i) => Math.round((i * (2 ** bits - 1)) / (n - 1)));

  it('stretches a 61 × 37 12-bit grey gradient from black to white', () => {
    const picture = readTiff(twelveBitGradientTiff());
    const values = gradientValues(12);
    expect(picture).toMatchObject({ width: 61, height: 37, bitDepth: 12, channels: 1 });
    for (const c of [0, 1, 2]) expect(channel(picture, c)).toEqual(stretched(values, 0, 4095));
    expect(channel(picture, 3)).toEqual(constant(61 * 37, 255));
    // The top row white, the middle one mid-grey, the bottom one black.
    expect([0, 18, 36].map((row) => channel(picture, 0)[row * 61])).toEqual([255, 127, 0]);
  });

  it.each([
    { name: '3-bit', page: greyPage(8, 8, 3, rampOf(3)), lo: 0, hi: 7 },
    // utif2 draws 4-bit black-is-zero pages blank.
    { name: '4-bit', page: greyPage(8, 8, 4, rampOf(4)), lo: 0, hi: 15 },
    { name: '10-bit', page: greyPage(8, 8, 10, rampOf(10)), lo: 0, hi: 1023 },
    { name: '14-bit', page: greyPage(8, 8, 14, rampOf(14)), lo: 0, hi: 16383 },
    { name: '15-bit, rows ending inside a byte', page: greyPage(7, 9, 15, rampOf(15, 63)), lo: 0, hi: 32767 },
    {
      name: 'signed 12-bit',
      page: greyPage(
        8,
        8,
        12,
        rampOf(12).map((v) => v - 2048),
        { signed: true },
      ),
      lo: -2048,
      hi: 2047,
    },
  ])('stretches $name grey samples between their extreme percentiles', ({ page, lo, hi }) => {
    const picture = readTiff(buildTiff([page]));
    expect(channel(picture, 0)).toEqual(stretched(page.values, lo, hi));
    expect(channel(picture, 3)).toEqual(constant(page.values.length, 255));
    expect(picture.bitDepth).toBe(page.bits);
  });

  it('stretches the 12-bit samples of an RGB page with one shared range, in either byte order', () => {
    const n = 64;
    const values = ramp(n).flatMap((i) => [i * 60, 2000, i]);
    const page: FixturePage = { width: 8, height: 8, bits: 12, samples: 3, values };
    const picture = readTiff(buildTiff([page]));
    expect(channel(picture, 0)).toEqual(stretched(ramp(n, 60), 0, 3780));
    expect(channel(picture, 1)).toEqual(constant(n, 134));
    expect(channel(picture, 2)).toEqual(stretched(ramp(n), 0, 3780));
    expect(picture).toMatchObject({ bitDepth: 12, channels: 3 });
    expect(readTiff(buildTiff([page], true)).rgba).toEqual(picture.rgba);
  });

  it('stretches 1-bit pages kept as channels each on its own, and leaves a single bilevel or 2-bit page to utif2', () => {
    const dots = ramp(16).map((i) => (i % 3 === 0 ? 1 : 0));
    const stack = readTiff(
      buildTiff([
        greyPage(4, 4, 1, dots),
        greyPage(
          4,
          4,
          1,
          dots.map((v) => 1 - v),
        ),
      ]),
    );
    expect(channel(stack, 0)).toEqual(dots.map((v) => v * 255));
    expect(channel(stack, 1)).toEqual(dots.map((v) => (1 - v) * 255));
    expect(stack).toMatchObject({ bitDepth: 1, channels: 2 });
    // Levels spread evenly, as utif2 draws them: 1 stays 85 although 2 and 3 are missing.
    expect(
      channel(
        readTiff(
          buildTiff([
            greyPage(
              4,
              4,
              2,
              ramp(16).map((i) => i % 2),
            ),
          ]),
        ),
        0,
      ),
    ).toEqual(ramp(16).map((i) => (i % 2) * 85));
  });

  it('refuses samples neither the stretch nor utif2 draws, rather than store a blank picture', () => {
    expect(() => readTiff(buildTiff([greyPage(4, 4, 24, ramp(16, 100000))]))).toThrow(undrawableText(24));
  });
});

describe('fallback to the decoder’s own conversion', () => {
  it('draws an 8-bit single page without channel names', () => {
    const picture = readTiff(buildTiff([greyPage(2, 2, 8, [0, 50, 100, 250], { pageName: 'DAPI' })]));
    expect(channel(picture, 0)).toEqual([0, 50, 100, 250]);
    expect(channel(picture, 3)).toEqual([255, 255, 255, 255]);
    expect(picture).toMatchObject({ bitDepth: 8, channels: 1 });
    expect(picture.channelNames).toBeUndefined();
  });

  it('fails with the decoder’s message for bytes that are no TIFF', () => {
    expect(() => readTiff(new Uint8Array([1, 2, 3, 4, 5, 6, 7, 8]))).toThrow();
  });
});

describe('pixel size', () => {
  const page = (tags: { description?: string; x?: [number, number]; unit?: number }) => ({
    ...(tags.description !== undefined && { t270: [tags.description] }),
    ...(tags.x && { t282: [tags.x] }),
    ...(tags.unit !== undefined && { t296: [tags.unit] }),
  });

  it.each([
    { name: '300 pixels per inch says nothing', tags: { x: [300, 1] as [number, number] }, um: undefined },
    { name: '96.4 dpi is still a screen density', tags: { x: [964, 10] as [number, number], unit: 2 }, um: undefined },
    { name: '254 pixels per inch', tags: { x: [254, 1] as [number, number] }, um: 100 },
    { name: '1000 pixels per centimetre', tags: { x: [1000, 1] as [number, number], unit: 3 }, um: 10 },
    { name: 'no resolution unit', tags: { x: [1000, 1] as [number, number], unit: 1 }, um: undefined },
    {
      name: 'an ImageJ micron calibration',
      tags: { description: 'ImageJ=1.54f\nunit=micron\n', x: [30769, 10000] as [number, number], unit: 1 },
      um: 0.325,
    },
    { name: 'an ImageJ escaped micro sign', tags: { description: 'ImageJ=1.54f\nunit=\\u00B5m\n', x: [2, 1] as [number, number] }, um: 0.5 },
    {
      name: 'an OME size in nanometres',
      tags: { description: '<Pixels PhysicalSizeX="0.5" PhysicalSizeXUnit="nm"/>', x: [300, 1] as [number, number] },
      um: 0.0005,
    },
    { name: 'an OME size without unit', tags: { description: '<Pixels PhysicalSizeXUnit="furlong" PhysicalSizeX="0.65"/>' }, um: 0.65 },
    {
      name: 'an OME size of zero falls through to the tags',
      tags: { description: '<Pixels PhysicalSizeX="0"/>', x: [10, 1] as [number, number], unit: 3 },
      um: 1000,
    },
    { name: 'a zero denominator counting as 1', tags: { x: [500, 0] as [number, number], unit: 3 }, um: 20 },
  ])('$name', ({ tags, um }) => {
    const result = pixelSizeFromTiff(page(tags));
    if (um === undefined) expect(result).toBeUndefined();
    else expect(result).toBeCloseTo(um, 4);
  });

  it('reads the resolution tags of a written file', () => {
    const file = buildTiff([greyPage(1, 1, 16, [1], { xResolution: [1000, 1], resolutionUnit: 3 })]);
    expect(readTiff(file).pixelSizeUm).toBe(10);
  });

  it.each([
    { text: ' µm ', factor: 1 },
    { text: '\u03bcm', factor: 1 },
    { text: '\\u00b5m', factor: 1 },
    { text: 'Micrómetro', factor: 1 },
    { text: 'NM', factor: 0.001 },
    { text: 'cm', factor: 10000 },
    { text: 'pixel', factor: undefined },
    { text: 'constructor', factor: undefined },
  ])('unitToMicrometres($text) = $factor', ({ text, factor }) => {
    expect(unitToMicrometres(text)).toBe(factor);
  });

  it('takes at most three OME names in document order', () => {
    const description = ['A', 'B', 'C', 'D'].map((n) => `<ome:Channel Name="${n}"/>`).join('');
    expect(tiffChannelNames([{ t270: [description] }])).toEqual(['A', 'B', 'C']);
  });
});

describe('stretching', () => {
  it('ignores a lone outlier when finding the range', () => {
    const plane = new Uint16Array([...ramp(5000).map((i) => i % 1000), 65000]);
    const [lo, hi] = percentileRange([plane]);
    expect(lo).toBeLessThan(20);
    expect(hi).toBeGreaterThan(950);
    expect(hi).toBeLessThan(1100);
  });

  it.each([
    { name: 'a byte plane without a range is kept', plane: new Uint8Array([3, 200]), range: undefined, out: [3, 200] },
    {
      name: 'values outside the range are clamped',
      plane: new Uint16Array([0, 150, 1000]),
      range: [100, 200] as [number, number],
      out: [0, 127, 255],
    },
    { name: 'an empty range does not divide by zero', plane: new Float32Array([5, 6]), range: [5, 5] as [number, number], out: [0, 255] },
    { name: 'no range scales as 0..255', plane: new Uint16Array([128, 300]), range: undefined, out: [128, 255] },
  ])('toEightBit: $name', ({ plane, range, out }) => {
    expect([...toEightBit(plane, range)]).toEqual(out);
  });
});
