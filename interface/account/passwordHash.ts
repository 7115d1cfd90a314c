// Password hashes of local profiles and offline logins: PBKDF2 with HMAC-SHA-256 from
// the web view's own cryptography, salts from its cryptographic random source.

export const PBKDF2_ITERATIONS = 210_000;
const HASH_BITS = 256;
const SALT_BYTES = 16;

export function toBase64(bytes: Uint8Array): string {
  let text = '';
  for (const byte of bytes) text += String.fromCharCode(byte);
  return btoa(text);
}

export function fromBase64(text: string): Uint8Array<ArrayBuffer> {
  const raw = atob(text);
  const bytes = new Uint8Array(raw.length);
  for (let i = 0; i < raw.length; i++) bytes[i] = raw.charCodeAt(i);
  return bytes;
}

export function newSalt(): string {
  return toBase64(crypto.getRandomValues(new Uint8Array(SALT_BYTES)));
}

export async function hashPassword(password: string, salt: string): Promise<string> {
  const key = await crypto.subtle.importKey('raw', new TextEncoder().encode(password), 'PBKDF2', false, ['deriveBits']);
  const bits = await crypto.subtle.deriveBits(
    { name: 'PBKDF2', hash: 'SHA-256', salt: fromBase64(salt), iterations: PBKDF2_ITERATIONS },
    key,
    HASH_BITS,
  );
  return toBase64(new Uint8Array(bits));
}

/** A salted hash of a new password; every write draws a new salt. */
export async function newPasswordHash(password: string): Promise<{ salt: string; hash: string }> {
  const salt = newSalt();
  return { salt, hash: await hashPassword(password, salt) };
}

/** False also for a stored record whose salt is not readable. */
export async function matchesHash(password: string, stored: { salt?: unknown; hash?: unknown }): Promise<boolean> {
  if (typeof stored.salt !== 'string' || typeof stored.hash !== 'string') return false;
  try {
    return (await hashPassword(password, stored.salt)) === stored.hash;
  } catch {
    return false;
  }
}
