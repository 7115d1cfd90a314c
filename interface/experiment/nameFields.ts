// Values cut out of file names: "{Condición}_{Réplica}_{*}" on "Ctrl-R1.003.tif" gives
// Condición = Ctrl and Réplica = R1.

import { stripExtension } from '../results/plates/wells';

const PARTS = /[_\-\s.]+/;
const PLACEHOLDER = /^\{(.+)\}$/;

export const sameField = (a: string, b: string) => a.trim().toLowerCase() === b.trim().toLowerCase();

function parts(text: string): string[] {
  return text.split(PARTS).filter((p) => p !== '');
}

/**
 * The field values a file name gives under a pattern. A field whose name holds a separator
 * (a blank, say) cannot be matched: its placeholder is cut apart with the pattern.
 */
export function fieldsFromName(fileName: string, pattern: string, fields: readonly string[]): Record<string, string> {
  const name = parts(stripExtension(fileName));
  const out: Record<string, string> = Object.create(null) as Record<string, string>;
  parts(pattern).forEach((part, i) => {
    const m = PLACEHOLDER.exec(part);
    if (!m || m[1] === '*' || i >= name.length) return;
    const field = fields.find((f) => sameField(f, m[1]));
    if (field !== undefined) out[field] = name[i];
  });
  return out;
}

/** The fields a pattern names, in field order: "{field}" occurs in it, letter case aside. */
export function patternFields(pattern: string, fields: readonly string[]): string[] {
  const lower = pattern.toLowerCase();
  return fields.filter((f) => lower.includes(`{${f.toLowerCase()}}`));
}

/** The first two fields as placeholders, then one to skip: "{Condición}_{Réplica}_{*}". */
export function defaultPattern(fields: readonly string[]): string {
  return [...fields.slice(0, 2).map((f) => `{${f}}`), '{*}'].join('_');
}
