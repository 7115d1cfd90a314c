import { describe, expect, it } from 'vitest';
import type { DisplaySettings } from '../../projects/types';
import { defaultDisplay } from './displayModel';
import { displayFilterCss, displayFilterId, displayFilterPrimitives } from './filter';

const redOnly = (extra: Partial<DisplaySettings>): DisplaySettings => {
  const d = defaultDisplay();
  d.channels[1].visible = false;
  d.channels[2].visible = false;
  return { ...d, ...extra };
};

describe('filter id and css', () => {
  it.each([
    { name: 'react-style id', view: ':r3:', id: 'disp-r3' },
    { name: 'keeps letters, digits, _ and -', view: 'a_B-9', id: 'disp-a_B-9' },
    { name: 'drops spaces and non-ASCII', view: 'vista ñ/1', id: 'disp-vista1' },
  ])('$name', ({ view, id }) => expect(displayFilterId(view)).toBe(id));

  it.each([
    { name: 'absent', s: undefined, css: 'none' },
    { name: 'neutral', s: defaultDisplay(), css: 'none' },
    { name: 'inverted', s: { ...defaultDisplay(), invert: true }, css: 'url(#disp-x)' },
  ])('css: $name', ({ s, css }) => expect(displayFilterCss('disp-x', s)).toBe(css));
});

describe('displayFilterPrimitives', () => {
  it.each([
    { name: 'neutral has none', s: defaultDisplay(), kinds: [] },
    {
      name: 'window only',
      s: { ...defaultDisplay(), channels: defaultDisplay().channels.map((c) => ({ ...c, min: 10 })) as DisplaySettings['channels'] },
      kinds: ['table'],
    },
    { name: 'inversion folds into the channel tables', s: { ...defaultDisplay(), invert: true }, kinds: ['table'] },
    { name: 'map', s: redOnly({ lut: 'fire' }), kinds: ['table', 'matrix', 'table'] },
    { name: 'map and inversion', s: redOnly({ lut: 'gray', invert: true }), kinds: ['table', 'matrix', 'table'] },
  ])('steps: $name', ({ s, kinds }) => expect(displayFilterPrimitives(s).map((p) => p.kind)).toEqual(kinds));

  it('mixes the visible channels for the map, halves rounding down, and keeps alpha', () => {
    const matrix = displayFilterPrimitives(redOnly({ lut: 'fire' })).find((p) => p.kind === 'matrix');
    const bias = -0.01 / 255;
    expect(matrix).toEqual({ kind: 'matrix', values: [1, 0, 0, 0, bias, 1, 0, 0, 0, bias, 1, 0, 0, 0, bias, 0, 0, 0, 1, 0] });
  });

  it('puts each level a quarter above itself, so a browser that cuts 255 × v lands on it', () => {
    const d = defaultDisplay();
    d.channels[0] = { ...d.channels[0], min: 0, max: 127 };
    d.channels[1].visible = false;
    const [table] = displayFilterPrimitives({ ...d, invert: true });
    if (table.kind !== 'table') throw new Error('expected a table');
    const [red, green, blue] = table.channels;
    expect(red).toHaveLength(256);
    // Level 1 of a 0–127 window is 255/127 = 2.008, rounded to 2 and inverted to 253.
    expect(Math.trunc(red[1] * 255)).toBe(253);
    expect(red.slice(127)).toEqual(
      Array(129)
        .fill(0.25 / 255)
        .map((v) => Math.round(v * 1e6) / 1e6),
    );
    expect(green.every((v) => v === 1)).toBe(true);
    expect(blue.map((v) => Math.trunc(v * 255))).toEqual(Array.from({ length: 256 }, (_, i) => 255 - i));
  });
});
