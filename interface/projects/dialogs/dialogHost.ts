// Requests waiting for the in-page file dialog, oldest first. The host component shows
// the oldest and settles it; callers just await their answer.

import type { OpenAnswer, OpenOptions, SaveAnswer, SaveOptions } from './fileDialogModel';

export type DialogRequest =
  | { id: number; kind: 'open'; options: OpenOptions; resolve: (answer: OpenAnswer) => void }
  | { id: number; kind: 'save'; options: SaveOptions; resolve: (answer: SaveAnswer) => void };

let queue: DialogRequest[] = [];
let nextId = 1;
let hosts = 0;
const listeners = new Set<() => void>();

function changed(): void {
  for (const listener of listeners) listener();
}

export function requestOpen(options: OpenOptions): Promise<OpenAnswer> {
  return new Promise((resolve) => {
    queue = [...queue, { id: nextId++, kind: 'open', options, resolve }];
    changed();
  });
}

export function requestSave(options: SaveOptions): Promise<SaveAnswer> {
  return new Promise((resolve) => {
    queue = [...queue, { id: nextId++, kind: 'save', options, resolve }];
    changed();
  });
}

export function currentRequest(): DialogRequest | null {
  return queue[0] ?? null;
}

export function settleRequest(id: number, answer: OpenAnswer): void {
  const request = queue.find((r) => r.id === id);
  if (!request) return;
  queue = queue.filter((r) => r !== request);
  if (request.kind === 'open') request.resolve(answer);
  else request.resolve(Array.isArray(answer) ? (answer[0] ?? null) : answer);
  changed();
}

export function subscribeRequests(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

/** Hosts count themselves so that a dialog request mounts one only when none is there. */
export function registerHost(): () => void {
  hosts += 1;
  return () => {
    hosts -= 1;
  };
}

export function hostCount(): number {
  return hosts;
}
