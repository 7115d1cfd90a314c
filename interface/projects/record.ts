// Building, repairing and summarising whole project records. Every value read from
// disk or from an archive passes through normalizeProject before anything uses it;
// such values are untrusted, so nothing here looks a stored key up on a plain object.

import { makeId } from '../ground/ids';
import type { Analysis, Label, NewProjectInput, Project, ProjectContext, ProjectSummary, TrainingImage } from './types';
import { interfaceError, type CodedError } from '../ground/errors';

export const LABEL_PALETTE = ['#22d3ee', '#e879f9', '#fb923c', '#facc15', '#a78bfa', '#4ade80', '#f87171', '#2dd4bf', '#f472b6', '#a3e635'] as const;

export const SCHEMA_VERSION = 1;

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

// A run never survives a restart: what was running comes back paused or pending.
function normalizeAnalysis(item: unknown): Analysis {
  const analysis = item as Raw;
  const name = String(own(analysis, 'name') ?? '');
  if (!Array.isArray(own(analysis, 'images'))) throw damaged(`el análisis «${name}» no tiene lista de imágenes`);
  const images = listOf(analysis, 'images', `el análisis «${name}»`);
  const running = images.some((image) => own(image as Raw, 'status') === 'running');
  const status = own(analysis, 'status') === 'running' ? 'paused' : own(analysis, 'status');
  if (!running && status === own(analysis, 'status')) return analysis as unknown as Analysis;
  return {
    ...analysis,
    status,
    images: running ? images.map((image) => (own(image as Raw, 'status') === 'running' ? { ...(image as Raw), status: 'pending' } : image)) : images,
  } as unknown as Analysis;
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
export function normalizeProject(raw: unknown, lenient = false): Project {
  if (!isRecord(raw)) throw damaged('no es un objeto JSON');
  const version = own(raw, 'schemaVersion');
  if (!lenient && typeof version === 'number' && version > SCHEMA_VERSION) throw interfaceError(NEWER_VERSION_MESSAGE);
  // Spread defines own data properties, so a stored "__proto__" key stays a plain key.
  const project: Raw = { ...raw };
  delete project._recovered;
  delete project._broken;
  project.labels = normalizeLabels(raw);
  project.trainingImages = normalizeTrainingImages(raw);
  project.prompt = normalizePrompt(raw);
  project.analyses = listOf(raw, 'analyses', 'la lista de análisis').map(normalizeAnalysis);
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
