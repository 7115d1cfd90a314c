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
    { name: 'window only', s: { ...defaultDisplay(), channels: defaultDisplay().channels.map((c) => ({ ...c, min: 10 })) as DisplaySettings['channels'] }, kinds: ['linear', 'gamma'] },
    { name: 'map', s: redOnly({ lut: 'fire' }), kinds: ['linear', 'gamma', 'matrix', 'table'] },
    { name: 'map and inversion', s: redOnly({ lut: 'gray', invert: true }), kinds: ['linear', 'gamma', 'matrix', 'table', 'table'] },
  ])('order: $name', ({ s, kinds }) => expect(displayFilterPrimitives(s).map((p) => p.kind)).toEqual(kinds));

  it('builds the luminance matrix from the visible channels and keeps alpha', () => {
    const matrix = displayFilterPrimitives(redOnly({ lut: 'fire' })).find((p) => p.kind === 'matrix');
    expect(matrix).toEqual({ kind: 'matrix', values: [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0] });
  });

  it('inverts with the table 1 0 on every channel and gamma uses the floored exponent', () => {
    const d = defaultDisplay();
    d.channels[0].gamma = 0;
    const prims = displayFilterPrimitives({ ...d, invert: true });
    expect(prims[1]).toEqual({ kind: 'gamma', channels: [{ amplitude: 1, exponent: 20, offset: 0 }, { amplitude: 1, exponent: 1, offset: 0 }, { amplitude: 1, exponent: 1, offset: 0 }] });
    expect(prims[2]).toEqual({ kind: 'table', channels: [[1, 0], [1, 0], [1, 0]] });
  });
});
