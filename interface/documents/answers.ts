// Reading a model's answer back, field by field: whatever does not fit is repaired or
// skipped, never refused; only an answer that is not a JSON object is.

import type { DocumentExtraction, Evidence, ExtractedItem, TokenUsage } from '../projects/types';
import { CodedError } from '../providers/codedError';
import { refuseDeepJson } from '../providers/jsonDepth';
import { makeId } from '../ground/ids';
import { isItemKind, ITEM_KIND_LABELS } from './itemKinds';

export const NOT_JSON = 'La respuesta del modelo no es JSON válido';
export const MAX_QUOTE = 300;
export const MAX_AUTHORS = 30;

type Json = Record<string, unknown>;

function parse(text: string): { value: unknown } | null {
  try {
    return { value: JSON.parse(text) as unknown };
  } catch {
    return null;
  }
}

/**
 * The answer's JSON object: fences and any text before it removed. The whole text, then
 * up to its last "}", each from the first "{" or "[" and then from the first "{" (a "["
 * in a preface must not hide the object). JSON that is not an object is refused.
 */
export function parseModelJson(answer: string): Json {
  refuseDeepJson(answer);
  const text = answer
    .trim()
    .replace(/^```(?:json)?\s*/i, '')
    .replace(/```\s*$/, '');
  const starts = new Set<number>();
  const first = text.search(/[{[]/);
  if (first >= 0) starts.add(first);
  const brace = text.indexOf('{');
  if (brace >= 0) starts.add(brace);
  for (const start of starts) {
    const body = text.slice(start);
    const last = body.lastIndexOf('}');
    const read = parse(body) ?? (last >= 0 ? parse(body.slice(0, last + 1)) : null);
    if (!read) continue;
    const value = read.value;
    if (typeof value === 'object' && value !== null && !Array.isArray(value)) return value as Json;
    break;
  }
  throw new CodedError('BAD_RESPONSE', NOT_JSON);
}

const text = (v: unknown): string | undefined => (typeof v === 'string' ? v : undefined);

function evidenceOf(v: unknown): Evidence[] {
  if (!Array.isArray(v)) return [];
  const out: Evidence[] = [];
  for (const e of v) {
    if (typeof e !== 'object' || e === null) continue;
    const raw = e as Json;
    const n = Number(raw.page);
    const page = raw.page !== null && raw.page !== '' && Number.isFinite(n) && Math.round(n) > 0 ? Math.round(n) : undefined;
    const quote = typeof raw.quote === 'string' ? raw.quote.trim().slice(0, MAX_QUOTE) : undefined;
    if (page === undefined && !quote) continue;
    out.push({ ...(page !== undefined ? { page } : {}), ...(quote ? { quote } : {}) });
  }
  return out;
}

export function normalizeItems(list: unknown): ExtractedItem[] {
  if (!Array.isArray(list)) return [];
  const items: ExtractedItem[] = [];
  for (const entry of list) {
    if (typeof entry !== 'object' || entry === null) continue;
    const raw = entry as Json;
    const body = text(raw.text)?.trim();
    if (!body) continue;
    const kind = isItemKind(raw.kind) ? raw.kind : 'other';
    const title = text(raw.title)?.trim() || ITEM_KIND_LABELS[kind];
    const labelName = kind === 'label' ? text(raw.labelName)?.trim() : undefined;
    items.push({ id: makeId('it_'), kind, title, text: body, ...(labelName ? { labelName } : {}), evidence: evidenceOf(raw.evidence) });
  }
  return items;
}

export interface AnswerMeta {
  provider: string;
  model: string;
  at: number;
  usage: TokenUsage;
}

export function readExtraction(answer: Json, meta: AnswerMeta): DocumentExtraction {
  const year = Number(answer.year);
  const authors = Array.isArray(answer.authors)
    ? answer.authors.filter((a): a is string => typeof a === 'string' && a.trim() !== '').slice(0, MAX_AUTHORS)
    : undefined;
  const optional = (key: string) => (typeof answer[key] === 'string' ? { [key]: answer[key] as string } : {});
  return {
    ...optional('title'),
    ...(authors ? { authors } : {}),
    ...(answer.year !== null && answer.year !== '' && Number.isFinite(year) && year > 1800 ? { year } : {}),
    ...optional('journal'),
    ...optional('doi'),
    ...optional('summary'),
    items: normalizeItems(answer.items),
    provider: meta.provider,
    model: meta.model,
    at: meta.at,
    usage: meta.usage,
  };
}

export interface ProposedLabel {
  name: string;
  description: string;
}

export function proposedLabels(list: unknown): ProposedLabel[] {
  if (!Array.isArray(list)) return [];
  const out: ProposedLabel[] = [];
  for (const e of list) {
    if (typeof e !== 'object' || e === null) continue;
    const name = text((e as Json).name)?.trim();
    const description = text((e as Json).description)?.trim();
    if (name && description) out.push({ name, description });
  }
  return out;
}

/** The applied marks of a new reading: an item with the same kind and text as one already applied keeps its marks. */
export function keepApplied(previous: readonly ExtractedItem[] | undefined, next: ExtractedItem[]): ExtractedItem[] {
  const marks = new Map<string, string[]>();
  for (const item of previous ?? []) {
    if (item.appliedTo?.length) marks.set(`${item.kind}\n${item.text.trim()}`, item.appliedTo);
  }
  if (marks.size === 0) return next;
  return next.map((item) => {
    const applied = marks.get(`${item.kind}\n${item.text.trim()}`);
    return applied ? { ...item, appliedTo: [...applied] } : item;
  });
}
