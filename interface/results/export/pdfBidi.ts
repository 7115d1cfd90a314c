// Right-to-left text (Hebrew, Arabic) in the order it is seen: jsPDF draws a line's characters
// from left to right as it gets them, so each line is laid out by the Unicode bidirectional
// algorithm first, in a left-to-right document. Arabic letters take their joined forms
// before that, while their neighbours are still those of reading order.

import bidiFactory from 'bidi-js';

const RIGHT_TO_LEFT = /[\u0590-\u08ff\ufb1d-\ufdff\ufe70-\ufefc]/;

let bidi: ReturnType<typeof bidiFactory> | null = null;

/** One line in visual order; `shape` gives Arabic letters their joined forms. */
export function visualLine(line: string, shape: (text: string) => string): string {
  if (!RIGHT_TO_LEFT.test(line)) return line;
  bidi ??= bidiFactory();
  const shaped = shape(line);
  return bidi.getReorderedString(shaped, bidi.getEmbeddingLevels(shaped, 'ltr'));
}
