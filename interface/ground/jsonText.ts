// Chromium's engine ends the whole tab ("V8 process OOM (Zone)") when JSON.stringify meets a
// string of some 300 M characters that JSON.parse made, as a record read from disk or from a
// file of unsaved changes carries in its notes; the path a replacer takes writes it. That path
// is twice as slow on a record of many small values, so it is taken only for such a string.

/** A string this long goes through the replacer's path. */
export const LONG_TEXT = 1 << 26;

function holdsLongText(value: unknown): boolean {
  const pending: unknown[] = [value];
  while (pending.length > 0) {
    const item = pending.pop();
    if (typeof item === 'string') {
      if (item.length >= LONG_TEXT) return true;
    } else if (Array.isArray(item)) {
      for (const element of item) if (typeof element === 'object' || typeof element === 'string') pending.push(element);
    } else if (typeof item === 'object' && item !== null) {
      for (const key in item) {
        const member = (item as Record<string, unknown>)[key];
        if (typeof member === 'object' || typeof member === 'string') pending.push(member);
      }
    }
  }
  return false;
}

const asItIs = (_key: string, value: unknown): unknown => value;

/** JSON.stringify, safe for values holding texts of hundreds of MB. */
export function jsonText(value: unknown, space?: number): string {
  return holdsLongText(value) ? JSON.stringify(value, asItIs, space) : JSON.stringify(value, null, space);
}
