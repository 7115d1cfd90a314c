import { describe, expect, it } from 'vitest';
import type { DisplaySettings } from '../../projects/types';
import {
  applyBrightnessContrast,
  channelWindow,
  colorMapSelectable,
  defaultDisplay,
  gammaExponent,
  gammaToSlider,
  isIdentityDisplay,
  luminanceWeights,
  readBrightnessContrast,
  sliderToGamma,
} from './displayModel';

function withChannels(edit: (c: DisplaySettings['channels']) => void, extra: Partial<DisplaySettings> = {}): DisplaySettings {
  const s = { ...defaultDisplay(), ...extra };
  edit(s.channels);
  return s;
}

describe('defaultDisplay', () => {
  it.each([
    { name: 'no names', names: undefined, out: ['Rojo', 'Verde', 'Azul'] },
    { name: 'two names fill the third with its default', names: ['DAPI', 'GFP'], out: ['DAPI', 'GFP', 'Azul'] },
    { name: 'names are trimmed, blanks fall back', names: ['  DAPI ', '', '   '], out: ['DAPI', 'Verde', 'Azul'] },
    { name: 'missing entries fall back', names: [undefined, null, 'IP'], out: ['Rojo', 'Verde', 'IP'] },
  ])('$name', ({ names, out }) => {
    const d = defaultDisplay(names);
    expect(d.channels.map((c) => c.name)).toEqual(out);
    expect(d.channels.every((c) => c.visible && c.min === 0 && c.max === 255 && c.gamma === 1)).toBe(true);
    expect([d.lut, d.invert, d.applyToAI]).toEqual([null, false, false]);
  });
});

describe('isIdentityDisplay', () => {
  it.each([
    { name: 'absent', s: undefined, identity: true },
    { name: 'default', s: defaultDisplay(), identity: true },
    { name: 'applyToAI alone does not count', s: { ...defaultDisplay(), applyToAI: true }, identity: true },
    { name: 'renamed channel does not count', s: withChannels((c) => (c[0].name = 'DAPI')), identity: true },
    { name: 'hidden channel', s: withChannels((c) => (c[1].visible = false)), identity: false },
    { name: 'moved minimum', s: withChannels((c) => (c[2].min = 1)), identity: false },
    { name: 'moved maximum', s: withChannels((c) => (c[0].max = 254)), identity: false },
    { name: 'gamma', s: withChannels((c) => (c[0].gamma = 1.01)), identity: false },
    { name: 'colour map', s: { ...defaultDisplay(), lut: 'gray' as const }, identity: false },
    { name: 'inversion', s: { ...defaultDisplay(), invert: true }, identity: false },
  ])('$name', ({ s, identity }) => expect(isIdentityDisplay(s)).toBe(identity));
});

describe('channel window and gamma', () => {
  it.each([
    { name: 'full window', min: 0, max: 255, visible: true, slope: 1, intercept: 0 },
    { name: 'narrow window', min: 50, max: 150, visible: true, slope: 2.55, intercept: -0.5 },
    { name: 'min = max acts as a width of 1', min: 100, max: 100, visible: true, slope: 255, intercept: -100 },
    { name: 'inverted bounds act as a width of 1', min: 120, max: 80, visible: true, slope: 255, intercept: -120 },
    { name: 'hidden goes black', min: 50, max: 150, visible: false, slope: 0, intercept: 0 },
  ])('$name', ({ min, max, visible, slope, intercept }) => {
    const w = channelWindow({ name: '', visible, min, max, gamma: 1 });
    expect(w.slope).toBeCloseTo(slope, 9);
    expect(w.intercept).toBeCloseTo(intercept, 9);
  });

  it.each([
    { name: 'neutral', gamma: 1, exponent: 1 },
    { name: 'slider top', gamma: 4, exponent: 0.25 },
    { name: 'slider bottom', gamma: 0.25, exponent: 4 },
    { name: 'zero is floored', gamma: 0, exponent: 20 },
    { name: 'negative is floored', gamma: -3, exponent: 20 },
    { name: 'not a number is neutral', gamma: NaN, exponent: 1 },
  ])('exponent: $name', ({ gamma, exponent }) => expect(gammaExponent(gamma)).toBeCloseTo(exponent, 9));

  it.each([
    { name: '100 gives 2', v: 100, gamma: 2 },
    { name: '-200 gives 0.25', v: -200, gamma: 0.25 },
    { name: '200 gives 4', v: 200, gamma: 4 },
    { name: '0 (double-click) gives 1', v: 0, gamma: 1 },
    { name: '50 rounds to two decimals', v: 50, gamma: 1.41 },
  ])('gamma slider $name', ({ v, gamma }) => {
    expect(sliderToGamma(v)).toBe(gamma);
    if (v !== 50) expect(gammaToSlider(gamma)).toBe(v);
  });

  it.each([
    { name: 'zero', gamma: 0, v: -200 },
    { name: 'far above the range', gamma: 100, v: 200 },
  ])('gammaToSlider keeps the slider range: $name', ({ gamma, v }) => expect(gammaToSlider(gamma)).toBe(v));
});

describe('luminance and colour-map availability', () => {
  it.each([
    { name: 'all visible', hide: [], w: [1 / 3, 1 / 3, 1 / 3] },
    { name: 'one visible', hide: [1, 2], w: [1, 0, 0] },
    { name: 'two visible', hide: [0], w: [0, 0.5, 0.5] },
    { name: 'none visible', hide: [0, 1, 2], w: [0, 0, 0] },
  ])('weights: $name', ({ hide, w }) => {
    const s = withChannels((c) => hide.forEach((i) => (c[i].visible = false)));
    const weights = luminanceWeights(s);
    expect(weights).toHaveLength(3);
    weights.forEach((v, i) => expect(v).toBeCloseTo(w[i], 9));
  });

  it.each([
    { name: 'colour picture, three visible', hide: [], lut: null, gray: false, ok: false },
    { name: 'colour picture, two visible', hide: [2], lut: null, gray: false, ok: false },
    { name: 'two visible but a map was chosen', hide: [2], lut: 'fire' as const, gray: false, ok: true },
    { name: 'one visible', hide: [1, 2], lut: null, gray: false, ok: true },
    { name: 'greyscale picture', hide: [], lut: null, gray: true, ok: true },
  ])('map select: $name', ({ hide, lut, gray, ok }) => {
    const s = withChannels((c) => hide.forEach((i) => (c[i].visible = false)), { lut });
    expect(colorMapSelectable(s, gray)).toBe(ok);
  });
});

describe('brightness and contrast', () => {
  const windows = (s: DisplaySettings) => s.channels.map((c) => [c.min, c.max]);

  it.each([
    { name: 'neutral', b: 0, c: 0, win: [0, 255] },
    { name: 'contrast 100', b: 0, c: 100, win: [96, 159] },
    { name: 'contrast -100 widens past the scale', b: 0, c: -100, win: [-382, 638] },
    { name: 'brightness 100', b: 100, c: 0, win: [-127, 128] },
    { name: 'brightness -100', b: -100, c: 0, win: [128, 383] },
  ])('default windows: $name', ({ b, c, win }) => {
    const out = applyBrightnessContrast(defaultDisplay(), b, c);
    expect(windows(out)).toEqual([win, win, win]);
    expect(readBrightnessContrast(out)).toEqual({ brightness: b, contrast: c });
  });

  it.each([
    { name: 'default', edit: () => {}, b: 0, c: 0 },
    { name: 'narrow window', edit: (c: DisplaySettings['channels']) => c.forEach((ch) => Object.assign(ch, { min: 96, max: 159 })), b: 0, c: 100 },
    {
      name: 'hidden channels are left out',
      edit: (c: DisplaySettings['channels']) => Object.assign(c[1], { visible: false, min: 200, max: 201 }),
      b: 0,
      c: 0,
    },
    {
      name: 'all hidden counts all three',
      edit: (c: DisplaySettings['channels']) => c.forEach((ch) => Object.assign(ch, { visible: false, min: 0, max: 127 })),
      b: 50,
      c: 50,
    },
    {
      name: 'min = max counts a width of 1, contrast clamps',
      edit: (c: DisplaySettings['channels']) => c.forEach((ch) => Object.assign(ch, { min: 300, max: 300 })),
      b: -100,
      c: 100,
    },
  ])('reading: $name', ({ edit, b, c }) => {
    expect(readBrightnessContrast(withChannels(edit))).toEqual({ brightness: b, contrast: c });
  });

  it('moves hidden channels too, each around its own centre', () => {
    const s = withChannels((c) => Object.assign(c[1], { visible: false, min: 50, max: 100 }));
    const out = applyBrightnessContrast(s, 0, 50);
    expect(windows(out)).toEqual([
      [64, 191],
      [63, 88],
      [64, 191],
    ]);
    expect(out.channels[1].visible).toBe(false);
  });

  it('keeps every window at least 1 wide after rounding', () => {
    const s = withChannels((c) => Object.assign(c[1], { visible: false, min: 100, max: 101 }));
    const out = applyBrightnessContrast(s, 1, 100);
    expect(out.channels[1].max - out.channels[1].min).toBeGreaterThanOrEqual(1);
  });

  it('writing the values just read leaves default windows unchanged', () => {
    const s = defaultDisplay();
    const { brightness, contrast } = readBrightnessContrast(s);
    expect(applyBrightnessContrast(s, brightness, contrast)).toEqual(s);
  });

  it.each([-100, -60, -25, 0, 33, 75, 100].flatMap((b) => [-100, -40, 0, 20, 64, 100].map((c) => ({ name: `B ${b}, C ${c}`, b, c }))))(
    'round trip within 1 (whole-number windows): $name',
    ({ b, c }) => {
      const r = readBrightnessContrast(applyBrightnessContrast(defaultDisplay(), b, c));
      expect(Math.abs(r.brightness - b)).toBeLessThanOrEqual(1);
      expect(Math.abs(r.contrast - c)).toBeLessThanOrEqual(1);
    },
  );
});
