// The price table of the settings: which models it lists and how edits become overrides.

import { lookupPrice, REFERENCE_PRICES, type ModelPrice } from '../providers/prices';

export type Overrides = Readonly<Record<string, ModelPrice>>;
export type PriceField = keyof ModelPrice;

export const PRICING_PAGES: readonly { label: string; url: string }[] = [
  { label: 'Gemini', url: 'https://ai.google.dev/gemini-api/docs/pricing' },
  { label: 'OpenAI', url: 'https://openai.com/api/pricing/' },
  { label: 'Anthropic', url: 'https://www.anthropic.com/pricing#api' },
];

const ZERO: ModelPrice = { input: 0, output: 0 };

function own(table: Overrides, id: string): ModelPrice | undefined {
  return Object.hasOwn(table, id) ? table[id] : undefined;
}

/** Reference models, the models in use, then every overridden id; each once. */
export function priceRowIds(models: readonly string[], projectModel: string | undefined, overrides: Overrides): string[] {
  const ids = [...Object.keys(REFERENCE_PRICES), ...models, ...(projectModel ? [projectModel] : []), ...Object.keys(overrides)];
  return [...new Set(ids.filter((id) => id !== ''))];
}

export type RowAction = 'reset' | 'remove' | 'reference' | null;

export interface PriceRow {
  id: string;
  price: ModelPrice | undefined;
  action: RowAction;
}

export function priceRow(id: string, overrides: Overrides): PriceRow {
  const price = lookupPrice(id, overrides);
  let action: RowAction = null;
  if (own(overrides, id)) action = Object.hasOwn(REFERENCE_PRICES, id) ? 'reset' : 'remove';
  else if (price) action = 'reference';
  return { id, price, action };
}

/** One edited value: the rest of the price comes from the override, else the known price. */
export function withEditedPrice(overrides: Overrides, id: string, field: PriceField, value: number): Record<string, ModelPrice> {
  const base = own(overrides, id) ?? lookupPrice(id) ?? ZERO;
  return { ...overrides, [id]: { ...base, [field]: value } };
}

/**
 * Adds a model typed by the user, starting from the price it would get anyway (a dated
 * variant finds its reference). A model that already has an override keeps it.
 */
export function withAddedModel(overrides: Overrides, typed: string): Record<string, ModelPrice> {
  const id = typed.trim();
  if (id === '' || own(overrides, id)) return { ...overrides };
  return { ...overrides, [id]: { ...(lookupPrice(id) ?? ZERO) } };
}

export function withoutOverride(overrides: Overrides, id: string): Record<string, ModelPrice> {
  const next = { ...overrides };
  delete next[id];
  return next;
}

/** A price as the field shows it: decimal comma. */
export function priceText(value: number | undefined): string {
  return value === undefined ? '' : String(value).replace('.', ',');
}

const DECIMAL = /^\+?(\d+\.?\d*|\.\d+)(e[+-]?\d+)?$/i;

/** The typed text as a price; undefined when it is not a non-negative number. Empty is 0. */
export function parsePriceText(text: string): number | undefined {
  const trimmed = text.trim().replace(',', '.');
  if (trimmed === '') return 0;
  if (!DECIMAL.test(trimmed)) return undefined;
  const value = Number(trimmed);
  return Number.isFinite(value) && value >= 0 ? value : undefined;
}
