// Labels that exist only inside computed results; they are never written to the project.

import type { Label } from '../../projects/types';

export const NO_LABEL_ID = '__none__';
export const NO_LABEL_NAME = 'Sin etiqueta';
export const DELETED_LABEL_NAME = 'Etiqueta eliminada';

export const NO_LABEL: Label = { id: NO_LABEL_ID, name: NO_LABEL_NAME, color: '#9a9a9a', description: '' };

/** Keeps the id so that counts and confusion cells still meet under the same key. */
export function deletedLabel(id: string): Label {
  return { id, name: DELETED_LABEL_NAME, color: '#888888', description: '' };
}

export function hasOwn(record: object, key: string): boolean {
  return Object.prototype.hasOwnProperty.call(record, key);
}

export function countIn(record: Readonly<Record<string, number>>, key: string): number {
  return hasOwn(record, key) ? record[key] : 0;
}

export function addCount(record: Record<string, number>, key: string, n = 1): void {
  record[key] = countIn(record, key) + n;
}

export function sameName(a: string, b: string): boolean {
  return a.trim().toLowerCase() === b.trim().toLowerCase();
}
