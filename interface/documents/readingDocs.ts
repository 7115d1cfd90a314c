// The documents whose reading runs now, in memory only. Observable, so every badge and
// panel redraws when a reading ends, whichever panel started it.

import { useSyncExternalStore } from 'react';

let reading: ReadonlySet<string> = new Set();
const listeners = new Set<() => void>();

function change(next: Set<string>): void {
  reading = next;
  for (const listener of listeners) listener();
}

export function startReading(docId: string): void {
  change(new Set(reading).add(docId));
}

export function stopReading(docId: string): void {
  const next = new Set(reading);
  next.delete(docId);
  change(next);
}

export function isReading(docId: string): boolean {
  return reading.has(docId);
}

function subscribe(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

/** The set of documents being read; a new set after every change. */
export function useReadingDocs(): ReadonlySet<string> {
  return useSyncExternalStore(subscribe, () => reading, () => reading);
}
