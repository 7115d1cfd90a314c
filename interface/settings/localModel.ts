// The local Cellpose settings as the settings screen edits them.

import type { LocalModelSettings } from './appSettings';

export const CELLPOSE_MODEL_CHOICES: readonly { id: string; label: string }[] = [
  { id: 'cpsam', label: 'cpsam (Cellpose 4, general)' },
  { id: 'cyto3', label: 'cyto3 (citoplasma, Cellpose 3)' },
  { id: 'nuclei', label: 'nuclei (núcleos)' },
  { id: 'cyto2', label: 'cyto2 (citoplasma, anterior)' },
];

/** The model the select returns to when the user leaves the custom field. */
export const LISTED_DEFAULT_MODEL = 'cyto3';

export function isListedModel(model: string): boolean {
  return CELLPOSE_MODEL_CHOICES.some((c) => c.id === model);
}

// The recorded check answers the version text; older settings may hold `true`.
type StoredLocalModel = Omit<LocalModelSettings, 'verified'> & { verified?: string | boolean };

/** The recorded Cellpose version, or nothing when the check has not passed. */
export function verifiedVersion(local: StoredLocalModel): string | undefined {
  if (typeof local.verified === 'string') return local.verified;
  return local.verified === true ? 'instalado' : undefined;
}

/**
 * Merges a change into the stored settings. A check proved one interpreter: another
 * Python may lack Cellpose, so changing it drops the recorded version.
 */
export function mergeLocalModel(current: StoredLocalModel, patch: Partial<StoredLocalModel>): LocalModelSettings {
  const next: StoredLocalModel = { ...current, ...patch };
  if (patch.python !== undefined && patch.python !== current.python && !('verified' in patch)) delete next.verified;
  if (next.verified === undefined) delete next.verified;
  // A stored `true` stays as it was read; every new check records the version text.
  return next as LocalModelSettings;
}

/** The typed diameter: anything that is not a number is 0 (automatic), never below 0. */
export function parseDiameter(text: string): number {
  const value = text.trim() === '' ? 0 : Number(text);
  return Number.isFinite(value) && value > 0 ? value : 0;
}

/** The version a successful check records: an empty answer still proves Cellpose is there. */
export function versionFromCheck(answer: unknown): string {
  const text = typeof answer === 'string' ? answer.trim() : '';
  return text === '' ? 'instalado' : text;
}

export type LocalStatusTone = 'checking' | 'ok' | 'muted';

export function localModelStatus(testing: boolean, desktop: boolean, version: string | undefined): { text: string; tone: LocalStatusTone } {
  if (testing) return { text: 'Verificando…', tone: 'checking' };
  if (!desktop) return { text: 'Solo en la app de escritorio', tone: 'muted' };
  if (version) return { text: `Cellpose ${version}`, tone: 'ok' };
  return { text: 'Sin verificar', tone: 'muted' };
}
