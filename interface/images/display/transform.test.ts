import { describe, expect, it } from 'vitest';
import type { DisplaySettings, Lut } from '../../projects/types';
import { defaultDisplay } from './displayModel';
import { applyDisplayToPixels } from './transform';
import { tableLookup } from './colorMaps';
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
    { name: 'fire on red only (green and blue hidden)', s: settings([{}, { visible: false }, { visible: false }], { lut: 'fire' }), inp: [51, 255, 255, 255], out: [77, 0, 153, 255] },
    { name: 'fire top is white', s: settings([{}, { visible: false }, { visible: false }], { lut: 'fire' }), inp: [255, 0, 0, 255], out: [255, 255, 255, 255] },
    { name: 'map then inversion', s: settings([{}, { visible: false }, { visible: false }], { lut: 'fire', invert: true }), inp: [0, 9, 9, 255], out: [255, 255, 255, 255] },
    { name: 'all hidden with a map reads the map start', s: settings([{ visible: false }, { visible: false }, { visible: false }], { lut: 'inferno' }), inp: [255, 255, 255, 255], out: [0, 0, 4, 255] },
  ])('$name', ({ s, inp, out }) => {
    expect(Array.from(applyDisplayToPixels(px(...inp), s))).toEqual(out);
  });

  it('works on plain byte arrays too and ignores a trailing partial pixel', () => {
    const data = new Uint8Array([10, 20, 30, 40, 50]);
    applyDisplayToPixels(data, settings([], { invert: true }));
    expect(Array.from(data)).toEqual([245, 235, 225, 40, 50]);
  });

  it.each([
    { name: 'windows and gamma', s: settings([{ min: 20, max: 180, gamma: 0.6 }, { min: 5, max: 90 }, { gamma: 2.5 }]) },
    { name: 'map on one channel', s: settings([{ visible: false }, { min: 10, max: 200 }, { visible: false }], { lut: 'inferno' }) },
    { name: 'map, gamma and inversion', s: settings([{ gamma: 1.7 }, {}, { visible: false }], { lut: 'fire', invert: true }) },
  ])('agrees with the filter primitives within 1: $name', ({ s }) => {
    const values = Array.from({ length: 64 }, (_, i) => (i * 37) % 256);
    const data = px(...values.flatMap((v, i) => [v, (v + 85 * i) % 256, 255 - v, 255]));
    const source = Array.from(data);
    applyDisplayToPixels(data, s);
    const clamp01 = (v: number) => Math.min(1, Math.max(0, v));
    for (let p = 0; p < source.length; p += 4) {
      let rgb = [source[p] / 255, source[p + 1] / 255, source[p + 2] / 255];
      for (const f of displayFilterPrimitives(s)) {
        if (f.kind === 'linear') rgb = rgb.map((x, c) => clamp01(x * f.channels[c].slope + f.channels[c].intercept));
        else if (f.kind === 'gamma') rgb = rgb.map((x, c) => clamp01(f.channels[c].amplitude * x ** f.channels[c].exponent + f.channels[c].offset));
        else if (f.kind === 'matrix') rgb = [0, 1, 2].map((row) => clamp01(rgb[0] * f.values[row * 5] + rgb[1] * f.values[row * 5 + 1] + rgb[2] * f.values[row * 5 + 2]));
        else rgb = rgb.map((x, c) => tableLookup(f.channels[c], x));
      }
      rgb.forEach((v, c) => expect(Math.abs(data[p + c] - v * 255)).toBeLessThanOrEqual(1));
      expect(data[p + 3]).toBe(255);
    }
  });
});
