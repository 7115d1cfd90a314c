import { describe, expect, it } from 'vitest';
import { csvCell, fieldCell, guardFormula, round1, round3, roundDecimalText, roundHalfUp } from './cells';
import { cutCodePoints, exportBaseName, safeFileName, uniqueImageNames } from './names';
import { pdfText } from './pdf';

describe('csvCell', () => {
  it.each([
    { name: 'a formula is guarded', value: '=SUM(A1)', out: "'=SUM(A1)" },
    { name: 'a signed integer stays', value: '+7', out: '+7' },
    { name: 'a text after a minus is guarded', value: '-abc', out: "'-abc" },
    { name: 'an at sign is guarded', value: '@x', out: "'@x" },
    { name: 'a leading tab is guarded, then quoted', value: '\tx', out: '"\'\tx"' },
    { name: 'a tab inside is quoted', value: 'Ana\tPérez', out: '"Ana\tPérez"' },
    { name: 'a leading CR is guarded, then quoted', value: '\r1', out: '"\'\r1"' },
    { name: 'a semicolon is quoted', value: 'a;b', out: '"a;b"' },
    { name: 'inner quotes are doubled', value: 'dijo "hola"', out: '"dijo ""hola"""' },
    { name: 'a guarded formula with a semicolon', value: '=A1;B1', out: `"'=A1;B1"` },
    { name: 'a line break is quoted', value: 'a\nb', out: '"a\nb"' },
    { name: 'a number has a decimal comma, quoted', value: 2.5, out: '"2,5"' },
    { name: 'a whole number is not quoted', value: 12, out: '12' },
    { name: 'a number has no grouping', value: 1234567.25, out: '"1234567,25"' },
    { name: 'a text holding a comma is quoted', value: 'Muertas, apoptóticas', out: '"Muertas, apoptóticas"' },
    { name: 'a signed decimal with a comma stays a number, quoted', value: '-3,5', out: '"-3,5"' },
    { name: 'empty', value: null, out: '' },
    { name: 'empty text', value: '', out: '' },
  ])('$name', ({ value, out }) => {
    expect(csvCell(value)).toBe(out);
  });

  it('guardFormula leaves plain texts and plain signed numbers alone', () => {
    expect(['Vivas', '12', '-0.5', '+1,25', '-'].map(guardFormula)).toEqual(['Vivas', '12', '-0.5', '+1,25', "'-"]);
  });
});

it('a field value that is a plain number with a decimal comma is a number; any other stays text', () => {
  const values = ['2', '15,3', '-4', '0', '007', '1.000', '1.5', '24 h', '', '1e3'];
  expect(values.map(fieldCell)).toEqual([2, 15.3, -4, 0, '007', '1.000', '1.5', '24 h', '', '1e3']);
});

describe('rounding', () => {
  it.each([
    { x: 1.0005, k: 3, out: 1.001 },
    { x: 1.45, k: 1, out: 1.5 },
    { x: 1.005, k: 2, out: 1.01 },
    { x: 0.05, k: 1, out: 0.1 },
    { x: 2.5, k: 0, out: 3 },
    { x: -2.5, k: 0, out: -2 },
    { x: -1.45, k: 1, out: -1.4 },
    { x: -1.46, k: 1, out: -1.5 },
    { x: 0.0004999, k: 3, out: 0 },
    { x: 1e-9, k: 4, out: 0 },
    { x: 123456.789, k: 1, out: 123456.8 },
    { x: 1e21, k: 1, out: 1e21 },
    { x: 9.9999, k: 3, out: 10 },
  ])('$x to $k decimals is $out', ({ x, k, out }) => {
    expect(roundHalfUp(x, k)).toBe(out);
  });

  it('the quick path agrees with the exact rounding of the decimal text', () => {
    let seed = 7;
    const next = () => (seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648;
    for (let i = 0; i < 20000; i++) {
      const k = i % 5;
      // Many values sit exactly on a decimal half, where the two paths differ most easily.
      const x = i % 2 ? (next() - 0.3) * 10 ** (i % 7) : ((Math.round(next() * 2e6) + 0.5) / 10 ** (k + 1)) * 10;
      expect(roundHalfUp(x, k), `${x} to ${k}`).toBe(roundDecimalText(x, k));
    }
    // 20 000 cases take a fraction of a second, several on a loaded machine.
  }, 120_000);

  it('the helpers give empty for what is not a finite number', () => {
    expect([round1(NaN), round3(Infinity), round1(undefined), round1(null)]).toEqual([null, null, null, null]);
  });
});

describe('file names', () => {
  const summary = (name: string) => ({ analysis: { name } });

  it('replaces the characters a file name cannot hold', () => {
    expect(exportBaseName({ name: 'Cultivo: HeLa' }, summary('24/48 h "A" <b>|*?\\'))).toBe('Cultivo_ HeLa - 24_48 h _A_ _b_____');
  });

  it('cuts at 120 code points, never inside an emoji, so the name still encodes', () => {
    const name = exportBaseName({ name: 'x'.repeat(100) }, summary(`${'y'.repeat(16)}🧫🧫🧫`));
    expect([...name]).toHaveLength(120);
    expect(name.endsWith('🧫')).toBe(true);
    expect(() => encodeURIComponent(name)).not.toThrow();
    expect(cutCodePoints('ab🧫c', 3)).toBe('ab🧫');
  });

  it.each([
    { name: 'forbidden characters', text: ' a/b:c ', out: 'a_b_c' },
    { name: 'empty', text: '  ', out: 'sin_nombre' },
    { name: 'dots alone would climb out of a folder', text: '..', out: 'sin_nombre' },
    { name: 'control characters', text: 'a\u0000b\u001fc', out: 'a_b_c' },
  ])('safeFileName: $name', ({ text, out }) => {
    expect(safeFileName(text)).toBe(out);
  });

  it.each([
    { name: 'same names count up', files: ['celda.png', 'celda.png', 'celda.png'], out: ['celda', 'celda_2', 'celda_3'] },
    { name: 'a suffix already taken is skipped', files: ['celda.png', 'celda_2.png', 'celda.png'], out: ['celda', 'celda_2', 'celda_3'] },
    { name: 'letter case collides', files: ['Celda.tif', 'celda.png'], out: ['Celda', 'celda_2'] },
    { name: 'a slash becomes an underscore', files: ['a/b.png'], out: ['a_b'] },
    { name: 'only the last extension goes', files: ['x.ome.tif', 'sin punto'], out: ['x.ome', 'sin punto'] },
    { name: 'a name of dots has no stem', files: ['...tif'], out: ['sin_nombre'] },
  ])('uniqueImageNames: $name', ({ files, out }) => {
    const stems = uniqueImageNames(files.map((name, i) => ({ id: `i${i}`, name })));
    expect(files.map((_, i) => stems.get(`i${i}`))).toEqual(out);
  });
});

it.each([
  { name: 'dashes', text: 'a – b — c', out: 'a - b - c' },
  { name: 'curly quotes', text: '“x” ‘y’', out: '"x" \'y\'' },
  { name: 'Latin-1 stays', text: 'Células µm² · ñ', out: 'Células µm² · ñ' },
  { name: 'beyond Latin-1', text: 'ł€≥', out: '???' },
  { name: 'an emoji is one character', text: 'a🧫b', out: 'a?b' },
  { name: 'a tab is a space', text: 'a\tb', out: 'a b' },
])('pdfText: $name', ({ text, out }) => {
  expect(pdfText(text)).toBe(out);
});

it('pdfText keeps what the embedded font draws and still makes dashes plain', () => {
  const font = (cp: number) => cp <= 0xff || (cp >= 0x391 && cp <= 0x3c9);
  expect(pdfText('TNF-α – TNF-β “10” 漢', font)).toBe('TNF-α - TNF-β "10" ?');
});
