// Record identifiers: a type prefix and 16 random characters. Every id that names a
// file or folder must pass the native identifier rule [A-Za-z0-9_-]{1,64}, which both
// alphabets below always do.

export type IdPrefix = 'p_' | 'img_' | 'l_' | 'm_' | 'ref_' | 'd_' | 'a_' | 'v_' | 'c_' | 'doc_' | 'it_' | 'q_' | 't_' | 'pend_';

interface RandomSource {
  randomUUID?: () => string;
  getRandomValues?(array: Uint8Array<ArrayBuffer>): unknown;
}

const ID_BYTES = 8;

export function makeId(prefix: IdPrefix, source: RandomSource | undefined = globalThis.crypto): string {
  if (typeof source?.randomUUID === 'function') {
    return prefix + source.randomUUID().replace(/-/g, '').slice(0, 16);
  }
  // Web views outside a secure context offer no UUID generator, yet still random bytes;
  // the same 16 hexadecimal digits keep ids alike. A fraction of Math.random in base 36
  // would give 7 to 14 characters and far fewer random bits.
  const bytes = new Uint8Array(ID_BYTES);
  if (typeof source?.getRandomValues === 'function') source.getRandomValues(bytes);
  else for (let i = 0; i < ID_BYTES; i++) bytes[i] = Math.floor(Math.random() * 256);
  return prefix + Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
}
