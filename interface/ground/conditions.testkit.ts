/**
 * The one budget a test gives a condition it waits on (findBy*, waitFor, vi.waitFor): a
 * loaded machine gets there late, and only a condition that never holds may fail.
 */
export const CONDITION_MS = 60_000;
