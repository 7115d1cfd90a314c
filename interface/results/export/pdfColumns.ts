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

/** The text in lines no wider than `width`: broken at spaces; a word wider than the line at its joints, then by characters. */
export function wrapText(text: string, width: number, measure: Measure): string[] {
  const fits = (s: string) => measure(s.trimEnd()) <= width;
  const lines: string[] = [];
  for (const paragraph of text.split('\n')) {
    let line = '';
    const place = (piece: string) => {
      if (fits(line + piece)) {
        line += piece;
        return true;
      }
      if (line !== '') lines.push(line.trimEnd());
      line = '';
      if (!fits(piece)) return false;
      line = piece;
      return true;
    };
    for (const word of breakPieces(paragraph, false)) {
      if (place(word)) continue;
      for (const piece of breakPieces(word)) {
        if (place(piece)) continue;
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
  /** Whether every word and number fits its column whole; when not, the widths are the least each needs. */
  fits: boolean;
}

/**
 * Widths from the content: each column as wide as its longest text when that fits the page;
 * otherwise at least its widest word (a number never breaks), the room left shared by how much
 * each column wants beyond that. A table narrower than the page is widened to it, as the other
 * tables are. A text column asks for at most a third of the page: a longer file name without
 * spaces breaks at its joints.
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
  cells.forEach((row) => {
    row.forEach((text, c) => {
      for (const line of text.split('\n')) {
        natural[c] = Math.max(natural[c], measure(line));
        for (const word of breakPieces(line, false)) least[c] = Math.max(least[c], measure(word.trimEnd()));
      }
    });
  });
  const pad = (w: number) => w + 2 * padding + 1;
  const want = natural.map(pad);
  const floor = least.map((w, c) => Math.min(pad(w), numeric[c] ? Infinity : available / 3));
  const sum = (v: number[]) => v.reduce((a, b) => a + b, 0);
  const text = numeric.map((n) => !n);
  if (sum(want) <= available) return { widths: want.map((w) => (w * available) / sum(want)), text, fits: true };
  if (sum(floor) > available) return { widths: floor, text, fits: false };
  const extra = want.map((w, c) => w - floor[c]);
  const room = available - sum(floor);
  return { widths: floor.map((w, c) => w + (extra[c] * room) / sum(extra)), text, fits: true };
}
