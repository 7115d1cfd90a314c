// Building, repairing and summarising whole project records. Every value read from
// disk or from an archive passes through normalizeProject before anything uses it;
// such values are untrusted, so nothing here looks a stored key up on a plain object.

import { formatFullDateTime } from '../ground/format';
import { makeId } from '../ground/ids';
import { isItemKind } from '../documents/itemKinds';
import type {
  Analysis,
  AnalysisStatus,
  DetectionMode,
  ImageStatus,
  Label,
  NewProjectInput,
  Project,
  ProjectContext,
  ProjectDocument,
  ProjectSummary,
  TrainingImage,
} from './types';
import { interfaceError, type CodedError } from '../ground/errors';
import { getProvider, PROVIDERS } from '../providers/catalog';
import { fixRecord } from './recordShape';

export const LABEL_PALETTE = ['#22d3ee', '#e879f9', '#fb923c', '#facc15', '#a78bfa', '#4ade80', '#f87171', '#2dd4bf', '#f472b6', '#a3e635'] as const;

export const SCHEMA_VERSION = 1;

/** Where the native side kept a damaged project.json when it answered the backup: the copy's file name. */
export const DAMAGED_COPY_KEY = '_damagedCopy';

/** What opening a project from its backup says: from when the backup is, and where the damaged file went. */
export function recoveredText(raw: unknown, project: Pick<Project, 'updatedAt'>): string {
  const when = typeof project.updatedAt === 'number' ? ` del ${formatFullDateTime(project.updatedAt)}` : '';
  const copy = isRecord(raw) ? own(raw, DAMAGED_COPY_KEY) : undefined;
  const kept = typeof copy === 'string' ? ` El archivo dañado quedó en la carpeta del proyecto como «${copy}».` : '';
  return `El archivo del proyecto estaba dañado: se abrió la copia de respaldo${when}.${kept} Revisá los últimos cambios.`;
}

export const NEWER_VERSION_MESSAGE = 'Este proyecto se creó con una versión más nueva de Vireta. Actualizá la app para abrirlo; no se modificó nada.';

export function newProject(input: NewProjectInput, now: number = Date.now()): Project {
  return {
    id: makeId('p_'),
    name: input.name.trim(),
    description: input.description.trim(),
    provider: input.provider,
    model: input.model,
    createdAt: now,
    updatedAt: now,
    labels: [],
    trainingImages: [],
    prompt: { about: '', rules: '', versions: [] },
    analyses: [],
    schemaVersion: SCHEMA_VERSION,
  };
}

type Raw = Record<string, unknown>;

function isRecord(value: unknown): value is Raw {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function damaged(what: string): CodedError {
  return interfaceError(`El proyecto está dañado: ${what}`);
}

/** An own key only: a stored record may carry keys such as "__proto__" or "toString". */
function own(record: Raw, key: string): unknown {
  return Object.hasOwn(record, key) ? record[key] : undefined;
}

function listOf(record: Raw, key: string, what: string): unknown[] {
  const value = own(record, key);
  if (value == null) return [];
  if (!Array.isArray(value)) throw damaged(`${what} no es una lista`);
  for (const item of value) if (!isRecord(item)) throw damaged(`${what} tiene un elemento que no es un objeto`);
  return value;
}

function normalizeLabels(record: Raw): Label[] {
  return listOf(record, 'labels', 'la lista de etiquetas').map((item, i) => {
    const label = item as Raw;
    const color = own(label, 'color');
    const description = own(label, 'description');
    if (color != null && description != null) return label as unknown as Label;
    return {
      ...label,
      color: color ?? LABEL_PALETTE[i % LABEL_PALETTE.length],
      description: description ?? '',
    } as unknown as Label;
  });
}

function normalizeTrainingImages(record: Raw): TrainingImage[] {
  const images = listOf(record, 'trainingImages', 'la lista de imágenes de entrenamiento');
  for (const image of images) listOf(image as Raw, 'marks', 'una imagen de entrenamiento');
  return images as TrainingImage[];
}

// The values a field may hold. A stored value outside its list (a hand edit, a damaged file)
// is read as below, so that no screen looks up a value it has no entry for.
const ANALYSIS_STATUSES: readonly AnalysisStatus[] = ['draft', 'running', 'paused', 'done', 'cancelled'];
const IMAGE_STATUSES: readonly ImageStatus[] = ['pending', 'running', 'done', 'error'];
const DOCUMENT_STATUSES: readonly ProjectDocument['status'][] = ['pending', 'analyzing', 'done', 'error'];
const DETECTION_MODES: readonly DetectionMode[] = ['cloud', 'hybrid', 'local'];
const PLATE_FORMATS: readonly unknown[] = [96, 384];

function oneOf<T>(list: readonly T[], value: unknown): value is T {
  return (list as readonly unknown[]).includes(value);
}

/** The record without the key, which then reads as absent. */
function withoutKey(record: Raw, key: string): Raw {
  const copy = { ...record };
  delete copy[key];
  return copy;
}

function shown(value: unknown): string {
  return typeof value === 'string' ? value : (JSON.stringify(value) ?? 'ninguno');
}

// A run never survives a restart: what was running comes back paused or pending.
function analysisStatus(analysis: Raw): AnalysisStatus {
  const status = own(analysis, 'status');
  if (status === 'running') return 'paused';
  if (oneOf(ANALYSIS_STATUSES, status)) return status;
  // Unknown: a started analysis reads as a run that stopped, one never started as a draft.
  return own(analysis, 'startedAt') != null ? 'paused' : 'draft';
}

function normalizeAnalysisImage(image: Raw): Raw {
  const status = own(image, 'status');
  if (status === 'running') return { ...image, status: 'pending' };
  if (oneOf(IMAGE_STATUSES, status)) return image;
  // Not "pending": a resume would detect it again over the detections it keeps. As an error it
  // opens with them, says why, and is run again only when asked to.
  const error = own(image, 'error');
  return {
    ...image,
    status: 'error',
    error: typeof error === 'string' && error !== '' ? error : `Estado desconocido en el archivo: «${shown(status)}»`,
  };
}

function normalizeAnalysis(item: unknown): Analysis {
  const stored = item as Raw;
  const name = String(own(stored, 'name') ?? '');
  if (!Array.isArray(own(stored, 'images'))) throw damaged(`el análisis «${name}» no tiene lista de imágenes`);
  const images = listOf(stored, 'images', `el análisis «${name}»`) as Raw[];
  const nextImages = images.map(normalizeAnalysisImage);
  let analysis = stored;
  if (nextImages.some((image, i) => image !== images[i])) analysis = { ...analysis, images: nextImages };
  const status = analysisStatus(stored);
  if (status !== own(stored, 'status')) analysis = { ...analysis, status };
  const mode = own(stored, 'mode');
  if (mode != null && !oneOf(DETECTION_MODES, mode)) analysis = withoutKey(analysis, 'mode');
  const plate = own(stored, 'plate');
  if (plate != null && !(isRecord(plate) && oneOf(PLATE_FORMATS, own(plate, 'format')))) analysis = withoutKey(analysis, 'plate');
  return analysis as unknown as Analysis;
}

/** The record with the kind of each of its extracted items known: "other" stands for any kind not known. */
function withKnownKinds(record: Raw): Raw {
  const items = own(record, 'items');
  if (!Array.isArray(items) || items.every((item: unknown) => !isRecord(item) || isItemKind(own(item, 'kind')))) return record;
  return { ...record, items: items.map((item: unknown) => (isRecord(item) && !isItemKind(own(item, 'kind')) ? { ...item, kind: 'other' } : item)) };
}

function normalizeDocument(item: unknown): unknown {
  if (!isRecord(item)) return item;
  let doc = item;
  if (!oneOf(DOCUMENT_STATUSES, own(doc, 'status'))) doc = { ...doc, status: 'pending' };
  const extraction = own(doc, 'extraction');
  if (isRecord(extraction) && withKnownKinds(extraction) !== extraction) doc = { ...doc, extraction: withKnownKinds(extraction) };
  const queries = own(doc, 'queries');
  if (Array.isArray(queries) && queries.some((q: unknown) => isRecord(q) && withKnownKinds(q) !== q)) {
    doc = { ...doc, queries: queries.map((q: unknown) => (isRecord(q) ? withKnownKinds(q) : q)) };
  }
  return doc;
}

function normalizePrompt(record: Raw): Project['prompt'] {
  const stored = own(record, 'prompt');
  if (stored != null && !isRecord(stored)) throw damaged('el prompt no es un objeto');
  const prompt = { about: '', rules: '', versions: [], ...(stored ?? {}) };
  if (!Array.isArray(prompt.versions)) throw damaged('las versiones del prompt no son una lista');
  return prompt as Project['prompt'];
}

function checkContext(record: Raw): void {
  const context = own(record, 'context');
  if (context == null) return;
  if (!isRecord(context)) throw damaged('el contexto no es un objeto');
  const journal = own(context, 'journal');
  if (journal != null && !Array.isArray(journal)) throw damaged('la bitácora no es una lista');
}

/**
 * Repairs a stored record for use. The strict form refuses a record of a newer layout;
 * the lenient form (only for the projects list) accepts it. Throws an Error whose
 * message is shown as it is.
 */
export function normalizeProject(value: unknown, lenient = false): Project {
  if (!isRecord(value)) throw damaged('no es un objeto JSON');
  const version = own(value, 'schemaVersion');
  if (!lenient && typeof version === 'number' && version > SCHEMA_VERSION) throw interfaceError(NEWER_VERSION_MESSAGE);
  const stored = value;
  const raw = fixRecord(stored);
  // Spread defines own data properties, so a stored "__proto__" key stays a plain key.
  const project: Raw = { ...raw };
  // A model that is not a name reads as the provider's default, as a new project has it.
  if (typeof own(stored, 'model') !== 'string') {
    project.model = (getProvider(String(own(raw, 'provider'))) ?? PROVIDERS[0]).defaultModel;
  }
  delete project._recovered;
  delete project._broken;
  delete project[DAMAGED_COPY_KEY];
  project.labels = normalizeLabels(raw);
  project.trainingImages = normalizeTrainingImages(raw);
  project.prompt = normalizePrompt(raw);
  project.analyses = listOf(raw, 'analyses', 'la lista de análisis').map(normalizeAnalysis);
  const documents = own(raw, 'documents');
  if (Array.isArray(documents)) project.documents = documents.map(normalizeDocument);
  const mode = own(raw, 'detectionMode');
  if (mode != null && !oneOf(DETECTION_MODES, mode)) delete project.detectionMode;
  checkContext(raw);
  project.schemaVersion = SCHEMA_VERSION;
  return project as unknown as Project;
}

export function countExamples(project: Pick<Project, 'trainingImages'>): number {
  let count = 0;
  for (const image of project.trainingImages) count += image.marks.length;
  return count;
}

export function summarizeProject(project: Project): ProjectSummary {
  return {
    id: project.id,
    name: project.name,
    description: project.description,
    provider: project.provider,
    model: project.model,
    updatedAt: project.updatedAt,
    exampleCount: countExamples(project),
    analysisCount: project.analyses.filter((a) => a.status !== 'draft').length,
  };
}

export function emptyContext(): ProjectContext {
  return { notes: '', journal: [] };
}

/** Every reader of the context goes through here: old records have none. */
export function getContext(project: Pick<Project, 'context'>): ProjectContext {
  const context = project.context;
  if (!context) return emptyContext();
  if (typeof context.notes === 'string' && Array.isArray(context.journal)) return context;
  return { ...context, notes: typeof context.notes === 'string' ? context.notes : '', journal: context.journal ?? [] };
}

/**
 * The deepest nesting of objects and arrays a record from outside may have: a project
 * nests about ten levels, and the readers, the writers and the browser's own copy of a
 * record go down a value by recursion, which a file nested thousands deep overflows.
 */
export const MAX_RECORD_NESTING = 100;

/**
 * Whether JSON text nests objects and arrays deeper than `limit`, read before it is parsed:
 * one pass, no recursion, the inside of strings skipped by the regular-expression engine.
 * Text that is not JSON answers either way; the parse refuses it after.
 */
export function nestsDeeperThan(text: string, limit: number): boolean {
  const structure = /["[\]{}]/g;
  const inString = /["\\]/g;
  let depth = 0;
  for (;;) {
    const found = structure.exec(text);
    if (found === null) return false;
    const c = found[0];
    if (c === '"') {
      inString.lastIndex = structure.lastIndex;
      for (;;) {
        const end = inString.exec(text);
        if (end === null) return false;
        if (end[0] === '"') break;
        // An escape: the character after the backslash is part of the string.
        inString.lastIndex += 1;
      }
      structure.lastIndex = inString.lastIndex;
    } else if (c === '[' || c === '{') {
      if (++depth > limit) return true;
    } else {
      depth -= 1;
    }
  }
}

const LONE_SURROGATE = /[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/g;
const ANY_SURROGATE = /[\uD800-\uDFFF]/;

function wellFormedString(text: string): string {
  if (!ANY_SURROGATE.test(text)) return text;
  return text.replace(LONE_SURROGATE, '\uFFFD');
}

/**
 * The value with every lone surrogate in its strings and keys replaced by U+FFFD; the
 * same object when there was none. The native side refuses such JSON, which would make
 * every later save of the project fail.
 */
export function toWellFormedDeep<T>(value: T): T {
  if (typeof value === 'string') return wellFormedString(value) as T;
  if (typeof value !== 'object' || value === null) return value;
  if (Array.isArray(value)) {
    let copy: unknown[] | null = null;
    value.forEach((item, i) => {
      const next = toWellFormedDeep(item);
      if (next !== item) (copy ??= value.slice())[i] = next;
    });
    return (copy ?? value) as T;
  }
  const record = value as Raw;
  const keys = Object.keys(record);
  let copy: Raw | null = null;
  keys.forEach((key, i) => {
    const item = record[key];
    const nextKey = wellFormedString(key);
    const next = toWellFormedDeep(item);
    if (!copy && nextKey === key && next === item) return;
    if (!copy) {
      copy = {};
      for (const earlier of keys.slice(0, i)) define(copy, earlier, record[earlier]);
    }
    define(copy, nextKey, next);
  });
  return (copy ?? value) as T;
}

// defineProperty, not assignment: a "__proto__" key must stay a plain key.
function define(target: Raw, key: string, value: unknown): void {
  Object.defineProperty(target, key, { value, enumerable: true, writable: true, configurable: true });
}
