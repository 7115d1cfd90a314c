// What one provider's key card shows and allows, from the key state and the typed text.

import type { KeyStatus } from '../providers/keysSlice';
import { pluralize } from '../ground/format';

/**
 * Whether a key is stored, as far as the key states tell: only `missing` and
 * `unknown` come from asking the key store; a test result says nothing about it,
 * because a typed key can be tested without being stored.
 */
export function nextKeyStored(previous: boolean, status: KeyStatus): boolean {
  if (status === 'missing') return false;
  if (status === 'unknown') return true;
  return previous;
}

/** With no key stored there is nothing to lock: the card always edits. */
export function isEditing(keyStored: boolean, replacing: boolean): boolean {
  return !keyStored || replacing;
}

export function isBlank(text: string): boolean {
  return text.trim() === '';
}

/** Testing needs a key: the typed one or a stored one, and no test under way. */
export function testDisabled(status: KeyStatus, keyStored: boolean, draft: string): boolean {
  if (status === 'checking') return true;
  return (status === 'missing' || !keyStored) && isBlank(draft);
}

/** The key a test uses instead of the stored one: the typed text while editing. */
export function testOverride(editing: boolean, draft: string): string | undefined {
  return editing && !isBlank(draft) ? draft.trim() : undefined;
}

/** The chosen model first, then the models of the last good test, else the catalogue's. */
export function modelOptions(chosen: string, available: readonly string[] | undefined, catalogue: readonly string[]): string[] {
  return [...new Set([chosen, ...(available ?? catalogue)])].filter((m) => m !== '');
}

export function shownKeyError(status: KeyStatus, error: string | undefined): string | undefined {
  return (status === 'invalid' || status === 'offline') && error ? error : undefined;
}

export function availableModelsText(status: KeyStatus, available: readonly string[] | undefined): string | undefined {
  if (status !== 'valid' || !available) return undefined;
  return `${pluralize(available.length, 'modelo disponible', 'modelos disponibles')} con esta clave`;
}
