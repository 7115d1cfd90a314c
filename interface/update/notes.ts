// Release notes as the dialog lists them.

export const MAX_NOTE_ITEMS = 12;

/** One item per non-empty line, without its leading bullet ("-", "*" or "•"); the first 12. */
export function noteItems(notes: string): string[] {
  return notes
    .split(/\r?\n/)
    .map((line) => line.replace(/^[ \t]*[-*•][ \t]*/, '').trim())
    .filter((line) => line.length > 0)
    .slice(0, MAX_NOTE_ITEMS);
}
