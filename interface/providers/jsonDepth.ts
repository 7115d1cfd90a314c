// How deep a JSON text nests, found before it is parsed. Readers and the code after
// them walk answers recursively, so an answer nested thousands of levels deep is
// refused with a coded error instead of overflowing the stack somewhere later.

import { CodedError } from './codedError';

/** Answers and the JSON inside them nest a few levels; anything deeper is refused. */
export const MAX_ANSWER_DEPTH = 128;

/**
 * True when arrays and objects in `text` nest deeper than `maxDepth`. The scan skips
 * strings and does not validate, so it never counts fewer levels than a parser reaches.
 */
export function jsonTooDeep(text: string, maxDepth = MAX_ANSWER_DEPTH): boolean {
  let depth = 0;
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    if (c === 0x22) {
      // Skip the string; an escape hides the character after it.
      for (i++; i < text.length && text.charCodeAt(i) !== 0x22; i++) if (text.charCodeAt(i) === 0x5c) i++;
    } else if (c === 0x5b || c === 0x7b) {
      if (++depth > maxDepth) return true;
    } else if ((c === 0x5d || c === 0x7d) && depth > 0) {
      depth--;
    }
  }
  return false;
}

export const TOO_DEEP = `La respuesta del modelo tiene más de ${MAX_ANSWER_DEPTH} niveles de anidamiento`;

/** Throws BAD_RESPONSE for an answer that nests too deep to be read safely. */
export function refuseDeepJson(text: string): void {
  if (jsonTooDeep(text)) throw new CodedError('BAD_RESPONSE', TOO_DEEP);
}
