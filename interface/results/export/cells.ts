// The table model every report format shares, and the rounding of the numbers in it.

/** A number, a text, or empty (null). */
export type Cell = number | string | null;
export type Row = Cell[];
export type Table = Row[];

/** A number the workbook shows through a number format: readers compute with it, people read the text around it. */
export interface FormattedNumber {
  value: number;
  /** A SpreadsheetML number format code. */
  format: string;
}
export type SheetCell = Cell | FormattedNumber;
export type SheetRow = SheetCell[];

/**
 * Rounds to `decimals` places, halves towards +∞ as `Math.round` does, but on the
 * decimal text of the number: `Math.round(x·10^k)/10^k` rounds 1.0005 down, because
 * 1.0005 × 1000 is 1000.4999… in binary.
 */
export function roundHalfUp(x: number, decimals: number): number {
  if (!Number.isFinite(x)) return x;
  const scale = 10 ** decimals;
  const y = x * scale;
  // Far from a half, the binary product rounds the same way as the decimal number: the
  // quotient of the rounded integer is then the nearest double to the decimal result.
  if (Math.abs(y) < 2 ** 52 && Math.abs(y - Math.floor(y) - 0.5) > 1e-6) return Math.round(y) / scale || 0;
  return roundDecimalText(x, decimals);
}

/** The exact rounding, on the shortest decimal text of x. */
export function roundDecimalText(x: number, decimals: number): number {
  // The shortest text that reads back as x: the digits a person sees.
  const [mantissa, exponentText] = Math.abs(x).toExponential().split('e');
  const digits = mantissa.replace('.', '');
  const exponent = Number(exponentText);
  // value = digits × 10^(exponent − (digits.length − 1)); keep the digits above 10^−decimals.
  const keep = digits.length + exponent - (digits.length - 1) + decimals;
  if (keep >= digits.length) return x;
  let whole = keep > 0 ? BigInt(digits.slice(0, keep)) : 0n;
  const rest = keep >= 0 ? digits.slice(keep) : '';
  if (rest !== '') {
    const half = rest[0] === '5' && /^50*$/.test(rest);
    const above = rest[0] > '5' || (rest[0] === '5' && !half);
    // A positive half goes up; a negative one goes towards zero, which is also up.
    if (above || (half && x > 0)) whole += 1n;
  }
  const text = whole.toString().padStart(decimals + 1, '0');
  const value = Number(`${text.slice(0, text.length - decimals)}.${text.slice(text.length - decimals)}`);
  return x < 0 ? -value || 0 : value;
}

function rounder(decimals: number): (x: number | null | undefined) => number | null {
  return (x) => (typeof x === 'number' && Number.isFinite(x) ? roundHalfUp(x, decimals) : null);
}

export const round1 = rounder(1);
export const round2 = rounder(2);
export const round3 = rounder(3);
export const roundUsd = rounder(4);

const PLAIN_NUMBER = /^[+-]?\d+([.,]\d+)?$/;
const FORMULA_START = /^[=+\-@\t\r]/;

/** Keeps a spreadsheet from reading a text as a formula; signed plain numbers stay numbers. */
export function guardFormula(text: string): string {
  return FORMULA_START.test(text) && !PLAIN_NUMBER.test(text) ? `'${text}` : text;
}

/**
 * One CSV cell: decimal comma, texts guarded, quoted where the separator or a line break needs
 * it. A comma and a tab are quoted too: Calc's import dialog splits on tab, comma and semicolon
 * at once by default, and "0,325" would then become two cells.
 */
export function csvCell(value: Cell | undefined): string {
  if (value === null || value === undefined || value === '') return '';
  if (typeof value === 'number') {
    if (!Number.isFinite(value)) return '';
    const text = String(value).replace('.', ',');
    return text.includes(',') ? `"${text}"` : text;
  }
  const text = guardFormula(value);
  return /[;,"\n\r\t]/.test(text) ? `"${text.replace(/"/g, '""')}"` : text;
}

const FIELD_NUMBER = /^-?(0|[1-9]\d{0,14})(,\d+)?$/;

/**
 * A value typed in a per-image field: a plain number, with the decimal comma the forms use, is a
 * number to the spreadsheet ("Réplica" 2, "Dosis" 15,3); anything else, "007" and "1.000" too,
 * stays the text it was.
 */
export function fieldCell(text: string): Cell {
  return FIELD_NUMBER.test(text) ? Number(text.replace(',', '.')) : text;
}

/** Cells of the footer rows under the metadata columns. */
export function blanks(n: number): Cell[] {
  return Array.from({ length: n }, () => null);
}
