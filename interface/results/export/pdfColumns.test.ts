import { describe, expect, it } from 'vitest';
import { breakPieces, planColumns, wrapText } from './pdfColumns';

// One point per character keeps the widths readable.
const measure = (text: string) => text.length;

describe('wrapText', () => {
  it.each([
    { name: 'between words', text: 'Campo grande de linfocitos', width: 12, out: ['Campo grande', 'de', 'linfocitos'] },
    { name: 'at the joints of a file name', text: 'muestra_control_largo.tif', width: 10, out: ['muestra_', 'control_', 'largo.tif'] },
    { name: 'at spaces before joints', text: 'tratado 1.png', width: 10, out: ['tratado', '1.png'] },
    { name: 'a word wider than the line by characters, as a last resort', text: 'abcdefghij', width: 4, out: ['abcd', 'efgh', 'ij'] },
    { name: 'a text that fits stays whole', text: 'Imagen', width: 6, out: ['Imagen'] },
    { name: 'line breaks are kept', text: 'a\nb', width: 10, out: ['a', 'b'] },
  ])('$name', ({ text, width, out }) => {
    expect(wrapText(text, width, measure)).toEqual(out);
  });

  it('a header breaks only at spaces when asked', () => {
    expect(breakPieces('µm/px (cél/mm²)', false)).toEqual(['µm/px ', '(cél/mm²)']);
  });
});

describe('planColumns', () => {
  const cells = [
    ['Imagen', 'Vivas', 'Total'],
    ['Campo grande de linfocitos', '12', '1234567'],
  ];

  it('gives each column its longest text when all fit, widened to the page', () => {
    const plan = planColumns(cells, [false, true, true], 100, 0, measure);
    // Wanted 27, 6 and 8 (text + 1), stretched by 100 / 41.
    expect(plan.widths.map((w) => Math.round(w))).toEqual([66, 15, 20]);
    expect(plan.text).toEqual([true, false, false]);
  });

  it('when they do not fit, numbers keep their width and names break between words', () => {
    const plan = planColumns(cells, [false, true, true], 30, 0, measure);
    expect(plan.widths[1]).toBeGreaterThanOrEqual(6);
    expect(plan.widths[2]).toBeGreaterThanOrEqual(8);
    expect(plan.widths[0]).toBeGreaterThanOrEqual('linfocitos'.length + 1);
    expect(plan.widths.reduce((a, b) => a + b)).toBeCloseTo(30);
  });

  it('when even the words do not fit, each column keeps its widest word and the plan says so', () => {
    const plan = planColumns(cells, [false, true, true], 13, 0, measure);
    // The name column asks for no more than a third of the page; its long words break.
    expect(plan).toMatchObject({ widths: [13 / 3, 6, 8], fits: false });
  });
});
