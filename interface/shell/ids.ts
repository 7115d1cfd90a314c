// Record identifiers: a type prefix and 16 random characters. Every id that names a
// file or folder must pass the native identifier rule [A-Za-z0-9_-]{1,64}, which both
// alphabets below always do.

export type IdPrefix =
  | 'p_' | 'img_' | 'l_' | 'm_' | 'ref_' | 'd_' | 'a_' | 'v_' | 'c_' | 'doc_' | 'it_' | 'q_' | 't_'
  | 'pend_';

interface RandomSource {
  randomUUID?: () => string;
}

export function makeId(prefix: IdPrefix, source: RandomSource | undefined = globalThis.crypto): string {
  if (typeof source?.randomUUID === 'function') {
    return prefix + source.randomUUID().replace(/-/g, '').slice(0, 16);
  }
  // Web views outside a secure context offer no UUID generator.
  return prefix + Math.random().toString(36).slice(2, 18);
}
