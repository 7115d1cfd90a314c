// The quick counter's stored configuration, its default mark size and its keys, as plain
// functions.

import type { ImportedImage, Label } from '../../projects/types';

export type QuickCountScope = 'training' | 'analysis';

export interface QuickCountConfig {
  /** One to four label ids; the first is key 1. */
  labelIds: string[];
  /** The mark's diameter in picture pixels. */
  size: number;
}

export const MAX_SLOTS = 4;
export const MIN_MARK_SIZE = 2;

export function quickCountKey(projectId: string, scope: QuickCountScope): string {
  return `vireta.quickCount.${projectId}.${scope}`;
}

/**
 * A stored configuration, or null when it does not hold a list of labels and a whole size of at
 * least 2: a size of 0 would turn every click into panning.
 */
export function parseQuickCount(text: string | null): QuickCountConfig | null {
  if (text === null) return null;
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return null;
  }
  if (typeof value !== 'object' || value === null) return null;
  const { labelIds, size } = value as Record<string, unknown>;
  if (!Array.isArray(labelIds) || typeof size !== 'number' || !Number.isInteger(size) || size < MIN_MARK_SIZE) return null;
  return { labelIds: labelIds.filter((id): id is string => typeof id === 'string').slice(0, MAX_SLOTS), size };
}

export function loadQuickCount(projectId: string, scope: QuickCountScope): QuickCountConfig | null {
  try {
    return parseQuickCount(localStorage.getItem(quickCountKey(projectId, scope)));
  } catch {
    return null;
  }
}

export function saveQuickCount(projectId: string, scope: QuickCountScope, config: QuickCountConfig): void {
  try {
    localStorage.setItem(quickCountKey(projectId, scope), JSON.stringify(config));
  } catch {
    // A full or blocked storage only costs the remembered choice.
  }
}

/** The configuration with its labels limited to those that still exist, in slot order. */
export function withExistingLabels(config: QuickCountConfig, labels: readonly Pick<Label, 'id'>[]): QuickCountConfig {
  const ids = new Set(labels.map((l) => l.id));
  return { ...config, labelIds: config.labelIds.filter((id) => ids.has(id)) };
}

/**
 * The diameter a new count starts with: the typical known cell (median of the sizes above 2,
 * the upper middle for an even count), else a 15 µm cell when calibrated, else 3 % of the
 * picture's shorter side; never under 6 px when guessed.
 */
export function defaultMarkSize(sizes: readonly number[], image: Pick<ImportedImage, 'width' | 'height'>, umPerPx: number | null): number {
  const known = sizes.filter((s) => s > 2 && Number.isFinite(s)).sort((a, b) => a - b);
  if (known.length > 0) return Math.round(known[Math.floor(known.length / 2)]);
  if (umPerPx !== null && umPerPx > 0) return Math.max(6, Math.round(15 / umPerPx));
  return Math.max(6, Math.round(0.03 * Math.min(image.width, image.height)));
}

export const sizeDown = (size: number) => Math.max(MIN_MARK_SIZE, Math.round(size / 1.15));
export const sizeUp = (size: number) => Math.round(size * 1.15) + 1;

export type QuickCountKeyAction = { kind: 'slot'; index: number } | { kind: 'size'; size: number } | { kind: 'finish' } | { kind: 'swallow' };

interface KeyPress {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
}

/**
 * What a key does while counting; null passes it on. Every digit 1–9 is taken, used slot or not:
 * the host's own digits would otherwise make a label outside the counter's set active.
 */
export function quickCountKeyAction(e: KeyPress, size: number, ignored: boolean): QuickCountKeyAction | null {
  if (ignored || e.ctrlKey || e.metaKey || e.altKey) return null;
  if (/^[1-9]$/.test(e.key)) return { kind: 'slot', index: Number(e.key) - 1 };
  if (e.key === '[') return { kind: 'size', size: sizeDown(size) };
  if (e.key === ']') return { kind: 'size', size: sizeUp(size) };
  if (e.key === 'Escape') return { kind: 'finish' };
  if (/^[rcv]$/i.test(e.key)) return { kind: 'swallow' };
  return null;
}

export interface CountRow {
  id: string;
  name: string;
  color: string;
  count: number;
  key?: string;
}

/** One row per configured label that still exists, keyed by its slot. */
export function quickCountRows(labels: readonly Label[], config: QuickCountConfig, counts: Readonly<Record<string, number>>): CountRow[] {
  return config.labelIds.flatMap((id, i) => {
    const label = labels.find((l) => l.id === id);
    return label ? [{ id, name: label.name, color: label.color, count: counts[id] ?? 0, key: String(i + 1) }] : [];
  });
}

export function countByLabel(items: readonly { labelId: string; deleted?: boolean }[]): Record<string, number> {
  const counts: Record<string, number> = {};
  for (const item of items) if (!item.deleted) counts[item.labelId] = (counts[item.labelId] ?? 0) + 1;
  return counts;
}

export function quickCountFooter(rows: number, size: number): string {
  return `Clic marca · clic sobre una marca la reetiqueta · 1–${rows} etiqueta · clic derecho borra · [ ] tamaño (${size} px) · H oculta marcas · F pantalla completa`;
}

/** The setup's slots: the initial labels that still exist, else the first four labels. */
export function initialSlots(labels: readonly Label[], initial: QuickCountConfig | null): string[] {
  const kept = initial ? withExistingLabels(initial, labels).labelIds : [];
  const ids = kept.length > 0 ? kept : labels.slice(0, MAX_SLOTS).map((l) => l.id);
  return Array.from({ length: MAX_SLOTS }, (_, i) => ids[i] ?? '');
}

export function hasRepeatedLabel(slots: readonly string[]): boolean {
  const used = slots.filter(Boolean);
  return new Set(used).size !== used.length;
}

/** The configuration the setup starts with, or null while it cannot start. */
export function setupResult(slots: readonly string[], size: number): QuickCountConfig | null {
  const labelIds = slots.filter(Boolean);
  if (labelIds.length === 0 || hasRepeatedLabel(slots) || !(size >= MIN_MARK_SIZE)) return null;
  return { labelIds, size: Math.round(size) };
}
