// The decisions of the projects screen and its project dialog, as plain functions.

import { getProvider, modelDisplayName, PROVIDERS, type ProviderId } from '../../providers/catalog';
import type { KeyStatus } from '../../providers/keysSlice';
import { formatRelativeTime } from '../../ground/format';
import type { AppSettings } from '../../settings/appSettings';
import type { ProjectSummary } from '../types';

/** The summaries whose name or description holds the search text, in their order. */
export function filterSummaries(summaries: readonly ProjectSummary[], search: string): readonly ProjectSummary[] {
  const needle = search.trim().toLowerCase();
  if (needle === '') return summaries;
  return summaries.filter((s) => `${text(s.name)} ${text(s.description)}`.toLowerCase().includes(needle));
}

export function noMatchText(search: string): string {
  return `Ningún proyecto coincide con «${search}»`;
}

interface KeyPress {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
}

export type ScreenKeyAction = 'new' | 'search';

/** The screen's keys: the modifier and N for a new project, "/" (outside typed text) for the search. */
export function projectsScreenKey(e: KeyPress, inTextEntry: boolean): ScreenKeyAction | null {
  if (e.altKey) return null;
  if ((e.ctrlKey || e.metaKey) && e.key.toLowerCase() === 'n') return 'new';
  if (e.key === '/' && !e.ctrlKey && !e.metaKey && !inTextEntry) return 'search';
  return null;
}

/** Only analyses that ran (drafts are not counted) make a delete ask for the typed name. */
export function deleteRequiresName(summary: Pick<ProjectSummary, 'analysisCount'>): boolean {
  return summary.analysisCount > 0;
}

export function deleteBody(summary: Pick<ProjectSummary, 'name' | 'analysisCount'>, desktop: boolean): string {
  const body = `Se borran del disco «${summary.name}», sus imágenes, ejemplos y ${summary.analysisCount} análisis. Esta acción no se puede deshacer.`;
  return desktop ? `${body} Si lo vas a necesitar, exportalo antes a un archivo.` : body;
}

type Keys = Record<ProviderId, KeyStatus>;

export function settingsModel(settings: Pick<AppSettings, 'models'>, provider: ProviderId): string {
  return settings.models[provider] || (getProvider(provider)?.defaultModel ?? '');
}

/**
 * A new project starts on a provider whose key works: the default one if it does, else
 * the first that does. An edited record with an unknown provider (edited by hand) gets
 * the same choice.
 */
export function initialProvider(
  settings: Pick<AppSettings, 'defaultProvider'>,
  keyStatus: Keys,
  existing?: Pick<ProjectSummary, 'provider'>,
): ProviderId {
  if (existing && getProvider(existing.provider)) return existing.provider;
  if (keyStatus[settings.defaultProvider] === 'valid') return settings.defaultProvider;
  return PROVIDERS.find((p) => keyStatus[p.id] === 'valid')?.id ?? settings.defaultProvider;
}

export function initialModel(
  settings: Pick<AppSettings, 'models'>,
  provider: ProviderId,
  existing?: Pick<ProjectSummary, 'provider' | 'model'>,
): string {
  if (existing && existing.provider === provider && typeof existing.model === 'string' && existing.model !== '') return existing.model;
  return settingsModel(settings, provider);
}

export function providerOptionLabel(provider: ProviderId): string {
  const info = getProvider(provider)!;
  return info.recommended ? `${info.name} (recomendado)` : info.name;
}

/** The models to offer: the current one, the settings' one, then the last key test's list or the catalogue's. */
export function modelOptions(
  provider: ProviderId,
  current: string,
  settings: Pick<AppSettings, 'models'>,
  available: Partial<Record<ProviderId, string[]>>,
): string[] {
  const tested = available[provider];
  const listed = tested && tested.length > 0 ? tested : (getProvider(provider)?.models ?? []);
  const all = [current, settingsModel(settings, provider), ...listed];
  return [...new Set(all.filter((m) => m !== ''))];
}

export interface RowText {
  name: string;
  description: string;
  examples: string;
  analyses: string;
  model: string;
  updated: string;
}

function text(value: unknown): string {
  return typeof value === 'string' ? value : value == null ? '' : String(value);
}

function count(value: unknown): string {
  return typeof value === 'number' && Number.isFinite(value) ? String(value) : '–';
}

/**
 * The texts of one row. The list is read leniently, so a hand-edited record may carry
 * fields of the wrong type; one such row must not take the whole screen down.
 */
export function rowText(summary: ProjectSummary, now: number = Date.now()): RowText {
  const updatedAt = summary.updatedAt as unknown;
  return {
    name: text(summary.name),
    description: text(summary.description) || 'Sin descripción',
    examples: count(summary.exampleCount),
    analyses: count(summary.analysisCount),
    model: typeof summary.model === 'string' ? modelDisplayName(summary.model) : '',
    updated: typeof updatedAt === 'number' && Number.isFinite(updatedAt) ? formatRelativeTime(updatedAt, now) : '–',
  };
}
