// Column widths and line breaks of the PDF's per-image table, decided before the table is
// drawn: the table tool left alone gives every column an even share and then cuts words
// ("Imagen" over "Image|n") wherever a narrow column ends.

/** Text width in points at the table's font. */
export type Measure = (text: string) => number;

/** The pieces a line may break after: spaces, and the joints of file names (_ - . /) where `joints`. */
export function breakPieces(text: string, joints = true): string[] {
  const pieces = joints ? text.match(/[^\s_\-./]*[\s_\-./]*/g) : text.match(/\S*\s*/g);
  return pieces?.filter((p) => p !== '') ?? [];
}

/** Splits a piece wider than the line by characters: the last resort. */
function byCharacters(piece: string, width: number, measure: Measure): string[] {
  const parts: string[] = [];
  let part = '';
  for (const ch of piece) {
    if (part !== '' && measure(part + ch) > width) {
      parts.push(part);
      part = '';
    }
    part += ch;
  }
  if (part !== '') parts.push(part);
  return parts;
}

/** The text in lines no wider than `width`, broken between pieces where it can be. */
export function wrapText(text: string, width: number, measure: Measure): string[] {
  const lines: string[] = [];
  for (const paragraph of text.split('\n')) {
    let line = '';
    for (const piece of breakPieces(paragraph)) {
      const fits = (s: string) => measure(s.trimEnd()) <= width;
      if (fits(line + piece)) {
        line += piece;
        continue;
      }
      if (line !== '') lines.push(line.trimEnd());
      if (fits(piece)) line = piece;
      else {
        const parts = byCharacters(piece.trimEnd(), width, measure);
        for (const part of parts.slice(0, -1)) lines.push(part);
        line = parts.at(-1) ?? '';
      }
    }
    lines.push(line.trimEnd());
  }
  return lines;
}

export interface ColumnPlan {
  /** Width of each column in points, padding included. */
  widths: number[];
  /** Columns of texts, aligned left; the others hold numbers, aligned right. */
  text: boolean[];
}

/**
 * Widths from the content: each column as wide as its longest text when that fits the page;
 * otherwise at least its widest unbreakable piece (a number never breaks), the room left shared
 * by how much each column wants beyond that. Columns that would not fit even so shrink
 * alike. A table narrower than the page is widened to it, as the other tables are.
 */
export function planColumns(
  cells: readonly (readonly string[])[],
  numeric: readonly boolean[],
  available: number,
  padding: number,
  measure: Measure,
): ColumnPlan {
  const count = numeric.length;
  const natural = Array<number>(count).fill(0);
  const least = Array<number>(count).fill(0);
  cells.forEach((row, r) => {
    row.forEach((text, c) => {
      const whole = text.split('\n').reduce((m, line) => Math.max(m, measure(line)), -Infinity);
      natural[c] = Math.max(natural[c], whole);
      // A number never breaks, nor does a number column's header between spaces (the table
      // tool breaks those); texts break at their joints too, as wrapText does.
      const pieces = numeric[c] ? (r > 0 ? [text] : breakPieces(text, false)) : breakPieces(text);
      const unbreakable = pieces.reduce((m, p) => Math.max(m, measure(p.trimEnd())), 0);
      least[c] = Math.max(least[c], unbreakable);
    });
  });
  const pad = (w: number) => w + 2 * padding + 1;
  const want = natural.map(pad);
  const floor = least.map(pad);
  const sum = (v: number[]) => v.reduce((a, b) => a + b, 0);
  let widths: number[];
  if (sum(want) <= available) {
    widths = want.map((w) => (w * available) / sum(want));
  } else if (sum(floor) <= available) {
    const extra = want.map((w, c) => w - floor[c]);
    const room = available - sum(floor);
    widths = floor.map((w, c) => w + (extra[c] * room) / sum(extra));
  } else {
    widths = floor.map((w) => (w * available) / sum(floor));
  }
  return { widths, text: numeric.map((n) => !n) };
}
