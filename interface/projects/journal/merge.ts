// The logbook: automatic entries merged so that a burst of related changes leaves one
// entry, and notes written by hand.

import { formatInt } from '../../ground/format';
import { makeId } from '../../ground/ids';
import type { JournalDraft } from '../journalSeam';
import { MAX_JOURNAL } from '../journalSeam';
import type { JournalEntry, ProjectContext } from '../types';

export const JOURNAL_MERGE_WINDOW_MS = 1800000;
export const MERGE_LOOKBACK = 30;

type CounterText = (from: number, to: number, name: string) => string;

export const COUNTER_TEXTS: Readonly<Record<string, CounterText>> = {
  trainImages: (from, to) => `Imágenes de entrenamiento: ${formatInt(from)} → ${formatInt(to)}`,
  examples: (from, to) => `Células de ejemplo marcadas: ${formatInt(from)} → ${formatInt(to)}`,
  corrections: (from, to, name) => `Correcciones a mano en «${name}»: ${formatInt(from)} → ${formatInt(to)}`,
  references: (from, to, name) => `Imágenes con conteo de referencia completo en «${name}»: ${formatInt(from)} → ${formatInt(to)}`,
};

function counterText(kind: string): CounterText | undefined {
  return Object.hasOwn(COUNTER_TEXTS, kind) ? COUNTER_TEXTS[kind] : undefined;
}

/** The part of a text between « and », or "". */
function quotedName(text: string): string {
  const match = /«([^»]*)»/.exec(text);
  return match ? match[1] : '';
}

/**
 * The index of the entry a keyed entry merges into: the newest with the same key among
 * the 30 newest, stopping at the first one older than the merge window.
 */
export function findMergeableEntry(journal: readonly JournalEntry[], key: string, now: number): number {
  const stop = Math.max(0, journal.length - MERGE_LOOKBACK);
  for (let i = journal.length - 1; i >= stop; i--) {
    const entry = journal[i];
    if (now - entry.at > JOURNAL_MERGE_WINDOW_MS) return -1;
    if (entry.key === key) return i;
  }
  return -1;
}

export function mergeJournal(
  context: ProjectContext,
  entries: readonly JournalDraft[],
  author: string | undefined,
  now: number = Date.now(),
): ProjectContext {
  if (entries.length === 0) return context;
  const journal = [...context.journal];
  const by = author ? { by: author } : {};
  for (const e of entries) {
    const at = e.key === undefined ? -1 : findMergeableEntry(journal, e.key, now);
    if (at < 0) {
      journal.push({
        id: makeId('c_'),
        at: now,
        ...by,
        text: e.text,
        ...(e.key !== undefined ? { key: e.key } : {}),
        ...(e.from !== undefined ? { from: e.from } : {}),
        ...(e.to !== undefined ? { to: e.to } : {}),
      });
      continue;
    }
    const [found] = journal.splice(at, 1);
    const kind = e.key!.split(':')[0];
    const counter = counterText(kind);
    const from = found.from ?? e.from;
    // A counter back at its value before the burst: the change undid itself.
    if (counter && from !== undefined && from === e.to) continue;
    const text = counter && from !== undefined && e.to !== undefined ? counter(from, e.to, quotedName(e.text)) : e.text;
    const { by: _by, ...kept } = found;
    journal.push({
      ...kept,
      at: now,
      ...by,
      text,
      ...(e.to !== undefined ? { to: e.to } : {}),
      ...(from !== undefined ? { from } : {}),
    });
  }
  return { ...context, journal: journal.slice(-MAX_JOURNAL) };
}

/** A note written by hand; never merged. */
export function addNote(context: ProjectContext, text: string, author: string | undefined, now: number = Date.now()): ProjectContext {
  const note: JournalEntry = { id: makeId('c_'), at: now, ...(author ? { by: author } : {}), text: text.trim(), note: true };
  return { ...context, journal: [...context.journal, note].slice(-MAX_JOURNAL) };
}
