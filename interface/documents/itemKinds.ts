// The kinds of fact the AI extracts from a document, and where each can be added.

import type { ExtractedItemKind } from '../projects/types';

export const ITEM_KINDS: readonly ExtractedItemKind[] = [
  'context',
  'sample',
  'staining',
  'imaging',
  'label',
  'rule',
  'exclusion',
  'quantitative',
  'other',
];

export const ITEM_KIND_LABELS: Readonly<Record<ExtractedItemKind, string>> = {
  context: 'Contexto y objetivo',
  sample: 'Muestra',
  staining: 'Tinciones y marcadores',
  imaging: 'Adquisición de imágenes',
  label: 'Categorías de células',
  rule: 'Reglas de conteo',
  exclusion: 'Qué excluir',
  quantitative: 'Valores reportados',
  other: 'Otros',
};

export const ABOUT_ITEM_KINDS: readonly ExtractedItemKind[] = ['context', 'sample', 'staining', 'imaging', 'quantitative', 'other'];
export const RULES_ITEM_KINDS: readonly ExtractedItemKind[] = ['label', 'rule', 'exclusion'];

export function isItemKind(value: unknown): value is ExtractedItemKind {
  return typeof value === 'string' && (ITEM_KINDS as readonly string[]).includes(value);
}
