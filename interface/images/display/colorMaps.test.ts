import { describe, expect, it } from 'vitest';
import {
  COLOR_MAP_MENU,
  COLOR_MAPS,
  colorMapAt,
  colorMapGradient,
  colorMapTable,
  findColorMap,
  LUT_SAMPLES,
  tableLookup,
  type ColorMap,
} from './colorMaps';

// The lengths first: an empty or short result must not pass by having nothing to compare.
const close = (a: number[], b: number[]) => {
  expect(a).toHaveLength(b.length);
  a.forEach((v, i) => expect(v).toBeCloseTo(b[i], 9));
};
const ramp = Array.from({ length: 16 }, (_, i) => i / 15);

describe('colour map menu', () => {
  it('lists the nine maps in menu order with their names', () => {
    expect(COLOR_MAP_MENU.map((m) => `${m.id}:${m.name}`)).toEqual([
      'gray:Grises',
      'fire:Fire',
      'inferno:Inferno',
      'red:Rojo',
      'green:Verde',
      'blue:Azul',
      'cyan:Cian',
      'magenta:Magenta',
      'yellow:Amarillo',
    ]);
  });

  it.each([
    { name: 'known id', id: 'fire', found: true },
    { name: 'null', id: null, found: false },
    { name: 'unknown id', id: 'viridis', found: false },
    { name: 'inherited property name', id: 'toString', found: false },
  ])('findColorMap: $name', ({ id, found }) => {
    expect(findColorMap(id) !== null).toBe(found);
  });
});

describe('colorMapAt', () => {
  const stepped: ColorMap = {
    id: 'gray',
    name: 't',
    stops: [
      { pos: 0, color: [0, 0, 0] },
      { pos: 0, color: [1, 1, 1] },
      { pos: 1, color: [1, 0, 0] },
    ],
  };
  it.each([
    { name: 'fire at 0 is its first stop', map: COLOR_MAPS.fire, t: 0, rgb: [0, 0, 0] },
    { name: 'fire on a stop', map: COLOR_MAPS.fire, t: 0.2, rgb: [0.3, 0, 0.6] },
    { name: 'fire between stops', map: COLOR_MAPS.fire, t: 0.5, rgb: [0.9, 0.175, 0.2] },
    { name: 'inferno at the end', map: COLOR_MAPS.inferno, t: 1, rgb: [0.99, 1, 0.64] },
    { name: 'above the last stop holds the last colour', map: COLOR_MAPS.cyan, t: 1.7, rgb: [0, 1, 1] },
    { name: 'below the first stop holds the first colour', map: COLOR_MAPS.yellow, t: -0.5, rgb: [0, 0, 0] },
    { name: 'equal positions use fraction 0', map: stepped, t: 0, rgb: [0, 0, 0] },
  ])('$name', ({ map, t, rgb }) => close(colorMapAt(map, t), rgb));
});

describe('colorMapTable and tableLookup', () => {
  it('samples 16 points per component', () => {
    const t = colorMapTable(COLOR_MAPS.magenta);
    expect(LUT_SAMPLES).toBe(16);
    close(t[0], ramp);
    close(
      t[1],
      ramp.map(() => 0),
    );
    close(t[2], ramp);
  });

  it('samples fire on its stops exactly where they fall on the grid', () => {
    const [r, g, b] = colorMapTable(COLOR_MAPS.fire);
    close([r[3], g[3], b[3]], [0.3, 0, 0.6]);
    close([r[9], g[9], b[9]], [1, 0.35, 0]);
  });

  it.each([
    { name: 'start', t: 0, v: 0 },
    { name: 'middle, between two samples', t: 0.5, v: 0.5 },
    { name: 'end reaches the last entry', t: 1, v: 1 },
    { name: 'above 1 is clamped', t: 3, v: 1 },
    { name: 'below 0 is clamped', t: -2, v: 0 },
  ])('lookup on a ramp: $name', ({ t, v }) => expect(tableLookup(ramp, t)).toBeCloseTo(v, 9));

  it('interpolates linearly between two entries', () => {
    const table = ramp.map((_, i) => (i === 7 ? 1 : 0));
    expect(tableLookup(table, 6.5 / 15)).toBeCloseTo(0.5, 9);
  });
});

describe('colorMapGradient', () => {
  it.each([
    { name: 'gray', id: 'gray' as const, css: 'linear-gradient(90deg, rgb(0, 0, 0) 0%, rgb(255, 255, 255) 100%)' },
    {
      name: 'inferno rounds components and positions',
      id: 'inferno' as const,
      css: 'linear-gradient(90deg, rgb(0, 0, 4) 0%, rgb(87, 15, 110) 25%, rgb(186, 54, 84) 50%, rgb(250, 140, 10) 75%, rgb(252, 255, 163) 100%)',
    },
  ])('$name', ({ id, css }) => expect(colorMapGradient(COLOR_MAPS[id])).toBe(css));
});
