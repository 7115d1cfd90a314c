// The type of every field a screen or the save reads, as a table. A stored value of the
// wrong type (a hand edit: `"metaFields": {}`, `"model": null`, `"updatedAt": "ayer"`) is
// read as the field's default, or as absent for an optional field, so that no screen and
// no save meets a value it cannot use. A number written as text is read as the number.

import { PROVIDERS } from '../providers/catalog';

type Raw = Record<string, unknown>;

type Shape =
  | { kind: 'string' | 'number' | 'boolean'; fallback?: string | number | boolean; exact?: boolean }
  | { kind: 'list'; of?: Table; optional?: boolean }
  | { kind: 'record'; of?: Table; optional?: boolean }
  | { kind: 'strings' | 'texts' };
type Table = Record<string, Shape>;

// A fallback makes the field required; without one a value of the wrong type is dropped.
const str = (fallback?: string): Shape => ({ kind: 'string', fallback });
const num = (fallback?: number): Shape => ({ kind: 'number', fallback });
/**
 * The record's own time: a number or nothing. The save compares it with the file's, so a
 * text is never read as a number, and a record without one is saved over without the check.
 */
const time: Shape = { kind: 'number', exact: true };
const bool = (): Shape => ({ kind: 'boolean' });
const list = (of?: Table): Shape => ({ kind: 'list', of });
const optList = (of?: Table): Shape => ({ kind: 'list', of, optional: true });
const rec = (of?: Table): Shape => ({ kind: 'record', of, optional: true });
/** string[] */
const strings: Shape = { kind: 'strings' };
/** string -> string */
const texts: Shape = { kind: 'texts' };

const BOX: Table = { x: num(0), y: num(0), w: num(0), h: num(0) };

const IMPORTED: Table = {
  name: str(''),
  width: num(0),
  height: num(0),
  format: str(),
  bitDepth: num(),
  channels: num(),
  channelNames: strings,
  pixelSizeUm: num(),
};

const DETECTION: Table = { ...BOX, labelId: str(''), confidence: num(), deleted: bool(), reviewed: bool(), aiLabelId: str() };

const LABEL: Table = { name: str(''), color: str(), description: str() };

const ANALYSIS_IMAGE: Table = {
  ...IMPORTED,
  detections: list(DETECTION),
  error: str(),
  issues: strings,
  durationMs: num(),
  well: str(),
  meta: texts,
  reference: rec({ marks: list({ ...BOX, labelId: str('') }), complete: bool(), by: str(), at: num() }),
  hemocytometer: rec({ box: rec(BOX), dilution: num(), squares: optList(), liveLabelIds: strings }),
  sentToTraining: bool(),
};

const ANALYSIS: Table = {
  name: str(''),
  createdAt: num(0),
  images: list(ANALYSIS_IMAGE),
  provider: str(),
  model: str(),
  promptVersionName: str(),
  promptSnapshot: str(),
  labelsSnapshot: optList(LABEL),
  exampleCount: num(),
  startedAt: num(),
  usage: rec({ calls: num(0), inputTokens: num(0), outputTokens: num(0) }),
  price: rec({ input: num(0), output: num(0) }),
  runConfig: rec(),
  modelsUsed: strings,
  durationMs: num(),
  finishedAt: num(),
  costCapUsd: num(),
  spentUsd: num(),
  locked: rec({ at: num(0), by: str('') }),
  audit: optList({ action: str(''), at: num(0), user: str(''), imageId: str(), detectionId: str(), from: str(), to: str() }),
};

const DOCUMENT: Table = {
  name: str(''),
  sizeBytes: num(0),
  pages: num(),
  addedAt: num(0),
  error: str(),
  extraction: rec({ items: list(), authors: strings, title: str(), journal: str(), doi: str(), summary: str(), year: num() }),
  queries: optList({ question: str(''), items: list(), at: num(0) }),
};

const PROJECT: Table = {
  name: str(''),
  description: str(''),
  provider: str(PROVIDERS[0].id),
  model: str(''),
  createdAt: num(0),
  updatedAt: time,
  pixelSizeUm: num(),
  metaFields: strings,
  tiling: rec({ tileSize: num(1536), overlap: num(0.15) }),
  labels: list(LABEL),
  trainingImages: list({
    ...IMPORTED,
    marks: list({ ...BOX, labelId: str(''), note: str() }),
    addedAt: num(0),
    fromAnalysisId: str(),
  }),
  prompt: rec({
    about: str(''),
    rules: str(''),
    versions: list({ name: str(''), createdAt: num(0), about: str(''), rules: str(''), criteria: str() }),
    baseVersionId: str(),
  }),
  analyses: list(ANALYSIS),
  documents: optList(DOCUMENT),
  context: rec({
    notes: str(''),
    journal: list({ at: num(0), text: str(''), by: str(), key: str(), from: num(), to: num() }),
  }),
};

const DROP = Symbol('drop');

function isRecord(value: unknown): value is Raw {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function own(record: Raw, key: string): unknown {
  return Object.hasOwn(record, key) ? record[key] : undefined;
}

function numberOf(value: unknown): number | null {
  if (typeof value === 'number') return Number.isFinite(value) ? value : null;
  if (typeof value !== 'string' || value.trim() === '') return null;
  const n = Number(value);
  return Number.isFinite(n) ? n : null;
}

function textOf(value: unknown): unknown {
  if (typeof value === 'string') return value;
  return typeof value === 'number' && Number.isFinite(value) ? String(value) : DROP;
}

function fixValue(value: unknown, shape: Shape): unknown {
  switch (shape.kind) {
    case 'string': {
      const text = textOf(value);
      return text === DROP ? (shape.fallback ?? DROP) : text;
    }
    case 'number':
      if (shape.exact) return typeof value === 'number' && Number.isFinite(value) ? value : DROP;
      return numberOf(value) ?? shape.fallback ?? DROP;
    case 'boolean':
      return typeof value === 'boolean' ? value : (shape.fallback ?? DROP);
    case 'strings':
      return Array.isArray(value) ? fixList(value, textOf) : DROP;
    case 'texts':
      return isRecord(value) ? fixTexts(value) : DROP;
    case 'list': {
      if (!Array.isArray(value)) return shape.optional ? DROP : [];
      const of = shape.of;
      // An element that is not an object is left for the readers that refuse it by name.
      return of ? fixList(value, (item) => (isRecord(item) ? fixRecord(item, of) : item)) : value;
    }
    case 'record':
      if (!isRecord(value)) return DROP;
      return shape.of ? fixRecord(value, shape.of) : value;
  }
}

/** The same array when nothing changed. */
function fixList(items: unknown[], fix: (item: unknown) => unknown): unknown[] {
  let copy: unknown[] | null = null;
  items.forEach((item, i) => {
    const next = fix(item);
    if (next === item) {
      copy?.push(item);
      return;
    }
    copy ??= items.slice(0, i);
    if (next !== DROP) copy.push(next);
  });
  return copy ?? items;
}

function fixTexts(record: Raw): Raw {
  let copy: Raw | null = null;
  for (const key of Object.keys(record)) {
    const value = record[key];
    if (typeof value === 'string') continue;
    copy ??= { ...record };
    const text = textOf(value);
    if (text === DROP) delete copy[key];
    else define(copy, key, text);
  }
  return copy ?? record;
}

/**
 * The record with every field of the table read as its type; the same object when all
 * were already right. Keys outside the table are kept as they are.
 */
export function fixRecord(record: Raw, table: Table = PROJECT): Raw {
  let copy: Raw | null = null;
  for (const key of Object.keys(table)) {
    const present = Object.hasOwn(record, key);
    const value = own(record, key);
    const shape = table[key];
    // An absent optional field stays absent; an absent required one is left to the readers
    // that give it a default of their own (a label's colour by its position).
    if (!present || value === undefined) continue;
    const next = fixValue(value, shape);
    if (next === value) continue;
    copy ??= { ...record };
    if (next === DROP) delete copy[key];
    else define(copy, key, next);
  }
  return copy ?? record;
}

function define(target: Raw, key: string, value: unknown): void {
  Object.defineProperty(target, key, { value, enumerable: true, writable: true, configurable: true });
}
