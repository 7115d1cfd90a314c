import { describe, expect, it } from 'vitest';
import type { DisplaySettings, Lut } from '../../projects/types';
import { defaultDisplay } from './displayModel';
import { applyDisplayToPixels } from './transform';
import { displayFilterPrimitives } from './filter';

type Ch = Partial<DisplaySettings['channels'][number]>;
function settings(ch: [Ch?, Ch?, Ch?], extra: { lut?: Lut | null; invert?: boolean } = {}): DisplaySettings {
  const d = defaultDisplay();
  return { ...d, ...extra, channels: d.channels.map((c, i) => ({ ...c, ...ch[i] })) as DisplaySettings['channels'] };
}
const px = (...rgba: number[]) => new Uint8ClampedArray(rgba);

describe('applyDisplayToPixels', () => {
  it.each([
    { name: 'absent settings', s: undefined },
    { name: 'default settings', s: defaultDisplay() },
    { name: 'applyToAI only', s: { ...defaultDisplay(), applyToAI: true } },
  ])('neutral leaves pixels untouched: $name', ({ s }) => {
    const data = px(0, 1, 2, 3, 127, 128, 129, 200, 253, 254, 255, 0);
    const before = Array.from(data);
    expect(applyDisplayToPixels(data, s)).toBe(data);
    expect(Array.from(data)).toEqual(before);
  });

  it.each([
    { name: 'window stretches', s: settings([{ min: 50, max: 150 }]), inp: [25, 100, 200, 7], out: [0, 100, 200, 7] },
    { name: 'window above max clips to white', s: settings([{ min: 50, max: 150 }]), inp: [200, 0, 0, 255], out: [255, 0, 0, 255] },
    { name: 'window mid value', s: settings([{ min: 50, max: 150 }]), inp: [75, 0, 0, 255], out: [64, 0, 0, 255] },
    { name: 'min = max thresholds', s: settings([{ min: 100, max: 100 }]), inp: [100, 0, 0, 255], out: [0, 0, 0, 255] },
    { name: 'min = max, one above', s: settings([{ min: 100, max: 100 }]), inp: [101, 0, 0, 255], out: [255, 0, 0, 255] },
    { name: 'window past the scale dims', s: settings([{ min: -255, max: 255 }]), inp: [255, 0, 0, 255], out: [255, 0, 0, 255] },
    { name: 'hidden channel goes black', s: settings([{}, { visible: false }]), inp: [10, 200, 30, 40], out: [10, 0, 30, 40] },
    { name: 'gamma 2 brightens', s: settings([{ gamma: 2 }]), inp: [64, 64, 64, 255], out: [128, 64, 64, 255] },
    { name: 'gamma 4 (slider top)', s: settings([{ gamma: 4 }]), inp: [16, 0, 0, 255], out: [128, 0, 0, 255] },
    { name: 'gamma 0 is floored, mid goes dark', s: settings([{ gamma: 0 }]), inp: [128, 0, 0, 255], out: [0, 0, 0, 255] },
    { name: 'gamma 0 keeps white', s: settings([{ gamma: 0 }]), inp: [255, 0, 0, 255], out: [255, 0, 0, 255] },
    { name: 'gamma not a number leaves values', s: settings([{ gamma: NaN }]), inp: [77, 0, 0, 255], out: [77, 0, 0, 255] },
    { name: 'inversion keeps alpha', s: settings([], { invert: true }), inp: [0, 200, 255, 90], out: [255, 55, 0, 90] },
    { name: 'gray map averages visible channels', s: settings([], { lut: 'gray' }), inp: [30, 60, 90, 255], out: [60, 60, 60, 255] },
    {
      name: 'fire on red only (green and blue hidden)',
      s: settings([{}, { visible: false }, { visible: false }], { lut: 'fire' }),
      inp: [51, 255, 255, 255],
      out: [77, 0, 153, 255],
    },
    {
      name: 'fire top is white',
      s: settings([{}, { visible: false }, { visible: false }], { lut: 'fire' }),
      inp: [255, 0, 0, 255],
      out: [255, 255, 255, 255],
    },
    {
      name: 'map then inversion',
      s: settings([{}, { visible: false }, { visible: false }], { lut: 'fire', invert: true }),
      inp: [0, 9, 9, 255],
      out: [255, 255, 255, 255],
    },
    {
      name: 'all hidden with a map reads the map start',
      s: settings([{ visible: false }, { visible: false }, { visible: false }], { lut: 'inferno' }),
      inp: [255, 255, 255, 255],
      out: [0, 0, 4, 255],
    },
  ])('$name', ({ s, inp, out }) => {
    expect(Array.from(applyDisplayToPixels(px(...inp), s))).toEqual(out);
  });

  it('works on plain byte arrays too and ignores a trailing partial pixel', () => {
    const data = new Uint8Array([10, 20, 30, 40, 50]);
    applyDisplayToPixels(data, settings([], { invert: true }));
    expect(Array.from(data)).toEqual([245, 235, 225, 40, 50]);
  });

  // The browser's way with the filter: each table is built by cutting 255 × value to a byte, and
  // the colour matrix is rounded to a byte before the next table looks it up.
  function browserFilter(source: number[], s: DisplaySettings): number[] {
    const out = source.slice();
    const prims = displayFilterPrimitives(s);
    const bytes = prims.map((f) =>
      f.kind === 'table'
        ? f.channels.map((vals) => Array.from({ length: 256 }, (_, i) => Math.trunc(Math.min(255, Math.max(0, 255 * tableLookupN(vals, i / 255))))))
        : null,
    );
    for (let p = 0; p < out.length; p += 4) {
      let rgb = [out[p], out[p + 1], out[p + 2]];
      prims.forEach((f, n) => {
        if (f.kind === 'table') rgb = rgb.map((v, c) => bytes[n]![c][v]);
        else
          rgb = [0, 1, 2].map((row) =>
            Math.round(
              255 *
                Math.min(
                  1,
                  Math.max(
                    0,
                    [0, 1, 2].reduce((a, c) => a + (rgb[c] / 255) * f.values[row * 5 + c], f.values[row * 5 + 4]),
                  ),
                ),
            ),
          );
      });
      out.splice(p, 3, ...rgb);
    }
    return out;
  }
  /** The SVG table transfer over any number of values. */
  function tableLookupN(vals: number[], t: number): number {
    const n = vals.length - 1;
    const k = Math.min(n - 1, Math.floor(t * n));
    return vals[k] + (t * n - k) * (vals[k + 1] - vals[k]);
  }

  it.each([
    { name: 'windows and gamma', s: settings([{ min: 20, max: 180, gamma: 0.6 }, { min: 5, max: 90 }, { gamma: 2.5 }]) },
    { name: 'window beyond the scale and inversion', s: settings([{ min: -40, max: 300 }, { visible: false }, { gamma: 0.3 }], { invert: true }) },
    { name: 'map on one channel', s: settings([{ visible: false }, { min: 10, max: 200 }, { visible: false }], { lut: 'inferno' }) },
    { name: 'map, gamma and inversion', s: settings([{ gamma: 1.7 }, {}, { visible: false }], { lut: 'fire', invert: true }) },
    { name: 'map over two channels mixing to half levels', s: settings([{}, { min: 40, max: 200 }, { visible: false }], { lut: 'fire' }) },
    { name: 'map over three channels', s: settings([{ min: 3 }, { gamma: 1.2 }, { max: 250 }], { lut: 'gray' }) },
  ])('gives the same bytes as the filter in a browser: $name', ({ s }) => {
    const source = Array.from({ length: 256 * 4 }, (_, i) => (i % 4 === 3 ? 255 : ((i >> 2) * [1, 7, 13][i % 4] + (i % 4) * 40) % 256));
    const data = px(...source);
    applyDisplayToPixels(data, s);
    expect(Array.from(data)).toEqual(browserFilter(source, s));
  });
});
