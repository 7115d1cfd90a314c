// Turns one vision-model answer into detections of the picture that was sent. Models drift
// from the requested form, so the reader tolerates known drifts and counts what it drops
// instead of failing the whole image for a few bad items.

import { CodedError } from '../providers/codedError';
import { refuseDeepJson } from '../providers/jsonDepth';
import type { Detection, Label } from '../projects/types';
import { makeId } from '../ground/ids';
import { formatInt, pluralize } from '../ground/format';

export interface IssueCounts {
  unknownLabel: number;
  unknownNames: string[];
  badBox: number;
  tiny: number;
  outside: number;
  unknownScale: number;
  /** Detections past MAX_ANSWER_DETECTIONS, left out of an answer or of the image. */
  overLimit: number;
}

export interface ParseResult {
  detections: Detection[];
  stats: IssueCounts;
}

export interface SentSize {
  width: number;
  height: number;
}

/** Box in the prompt's order: ymin, xmin, ymax, xmax. */
export type RawBox = [number, number, number, number];

export const DETECTION_LIST_KEYS: readonly string[] = [
  'detections',
  'cells',
  'celulas',
  'objects',
  'results',
  'items',
  'boxes',
  'predictions',
  'annotations',
  'data',
  'output',
];

export const MAX_SENT_SIDE = 1536;
const MIN_SIDE = 0.002;
// Division by the scale leaves a box of exactly the minimum side a hair below it.
const SIDE_TOLERANCE = 1e-12;
// Values a little above 1000 are overshoot of the prompt's scale, not pixels.
const PROMPT_SCALE_OVERSHOOT = 1020;
const FRACTION_LIMIT = 1.5;
// Far above what any model writes within its output limit, and what the image screens and
// project.json carry comfortably; a million boxes would freeze the page and weigh on every save.
export const MAX_ANSWER_DETECTIONS = 40000;

export function sentImageSize(w: number, h: number): SentSize {
  const s = Math.min(1, MAX_SENT_SIDE / Math.max(w, h));
  return { width: Math.max(1, Math.round(w * s)), height: Math.max(1, Math.round(h * s)) };
}

export function normalizeLabelName(text: string): string {
  return text
    .toLowerCase()
    .normalize('NFD')
    .replace(/[\u0300-\u036f]/g, '')
    .replace(/[«»"']/g, '')
    .trim();
}

export function newIssueCounts(): IssueCounts {
  return { unknownLabel: 0, unknownNames: [], badBox: 0, tiny: 0, outside: 0, unknownScale: 0, overLimit: 0 };
}

export function mergeIssueCounts(into: IssueCounts, from: IssueCounts): IssueCounts {
  into.unknownLabel += from.unknownLabel;
  into.badBox += from.badBox;
  into.tiny += from.tiny;
  into.outside += from.outside;
  into.unknownScale += from.unknownScale;
  into.overLimit += from.overLimit;
  const known = new Set(into.unknownNames);
  for (const name of from.unknownNames) {
    if (!known.has(name)) {
      known.add(name);
      into.unknownNames.push(name);
    }
  }
  return into;
}

function countDetections(n: number): string {
  return pluralize(n, 'detección', 'detecciones');
}

function notCounted(n: number): string {
  return n === 1 ? 'no se contó' : 'no se contaron';
}

export function issueMessages(c: IssueCounts): string[] {
  const out: string[] = [];
  if (c.unknownLabel > 0) {
    const kind = c.unknownLabel === 1 ? 'una etiqueta desconocida' : 'etiquetas desconocidas';
    let names = '';
    if (c.unknownNames.length > 0) {
      const shown = c.unknownNames
        .slice(0, 3)
        .map((n) => `«${n}»`)
        .join(', ');
      names = ` (${shown}${c.unknownNames.length > 3 ? '…' : ''})`;
    }
    out.push(`La IA devolvió ${countDetections(c.unknownLabel)} con ${kind}${names}; ${notCounted(c.unknownLabel)}.`);
  }
  if (c.badBox > 0) {
    out.push(`La IA devolvió ${countDetections(c.badBox)} sin coordenadas válidas; ${notCounted(c.badBox)}.`);
  }
  if (c.tiny > 0) {
    out.push(`${countDetections(c.tiny)} con una caja demasiado chica (casi un punto); ${notCounted(c.tiny)}.`);
  }
  if (c.outside > 0) {
    out.push(`${countDetections(c.outside)} fuera de la imagen; ${notCounted(c.outside)}.`);
  }
  if (c.unknownScale > 0) {
    out.push(
      'La IA devolvió coordenadas fuera de la escala 0–1000 y no se pudo saber en qué escala estaban: ' + 'revisá que las cajas estén bien ubicadas.',
    );
  }
  if (c.overLimit > 0) {
    const max = formatInt(MAX_ANSWER_DETECTIONS);
    out.push(
      `La IA devolvió más de ${max} detecciones: se tomaron las primeras ${max} y ${countDetections(c.overLimit)} ${notCounted(c.overLimit)}.`,
    );
  }
  return out;
}

function isObject(v: unknown): v is Record<string, unknown> {
  return typeof v === 'object' && v !== null && !Array.isArray(v);
}

function present(v: unknown): boolean {
  return v !== undefined && v !== null;
}

function findAt(value: unknown, depth: number): unknown[] | null {
  if (Array.isArray(value)) return value;
  if (!isObject(value)) return null;
  const keys = new Set(DETECTION_LIST_KEYS);
  for (const [key, v] of Object.entries(value)) {
    if (keys.has(normalizeLabelName(key)) && Array.isArray(v)) return v;
  }
  // A lone detection must be recognised before the single-array rule, which would
  // otherwise take its own box_2d array for the list.
  if (present(value.label) && (present(value.box_2d) || present(value.box) || present(value.bbox))) return [value];
  const values = Object.values(value);
  const arrays = values.filter((v) => Array.isArray(v));
  if (arrays.length === 1) return arrays[0] as unknown[];
  if (depth === 0) {
    const objects = values.filter((v) => typeof v === 'object' && v !== null);
    if (objects.length === 1) return findAt(objects[0], 1);
  }
  return null;
}

export function findDetectionList(value: unknown): unknown[] | null {
  return findAt(value, 0);
}

// Booleans, blanks and nested arrays would otherwise pass through Number() as 0, 1 or a
// digit and turn a meaningless field into a box at the picture's corner.
export function toNumber(v: unknown): number {
  if (typeof v === 'number') return v;
  if (typeof v === 'string' && v.trim() !== '') return Number(v);
  return Number.NaN;
}

export function readBox(item: unknown): RawBox | null {
  if (!isObject(item)) return null;
  const source = [item.box_2d, item.box2d, item.box, item.bbox].find(present);
  let raw: unknown[];
  if (Array.isArray(source)) {
    if (source.length !== 4) return null;
    raw = source;
  } else {
    const from = isObject(source) ? source : item;
    raw = [from.ymin, from.xmin, from.ymax, from.xmax];
    if (!raw.every(present)) return null;
  }
  const nums = raw.map(toNumber);
  if (!nums.every(Number.isFinite)) return null;
  return nums as RawBox;
}

function parseJson(text: string): { ok: true; value: unknown } | { ok: false } {
  try {
    return { ok: true, value: JSON.parse(text) };
  } catch {
    return { ok: false };
  }
}

function stripFences(text: string): string {
  return text
    .trim()
    .replace(/^```(?:json)?\s*/i, '')
    .replace(/```\s*$/, '');
}

/**
 * Reads a model's JSON through its usual wrappings: code fences, prose before it, and
 * prose after it (second attempt up to the last closing bracket). Throws BAD_RESPONSE for
 * an answer nested too deep to walk.
 */
export function readLooseJson(answer: string): { ok: true; value: unknown } | { ok: false } {
  refuseDeepJson(answer);
  let text = stripFences(answer);
  const start = text.search(/[[{]/);
  if (start > 0) text = text.slice(start);
  const first = parseJson(text);
  if (first.ok) return first;
  const end = Math.max(text.lastIndexOf('}'), text.lastIndexOf(']'));
  return end >= 0 ? parseJson(text.slice(0, end + 1)) : first;
}

function parseAnswerJson(answer: string): unknown {
  const read = readLooseJson(answer);
  if (read.ok) return read.value;
  throw new CodedError('BAD_RESPONSE', 'La respuesta del modelo no es JSON válido');
}

function labelText(item: Record<string, unknown>): string {
  const v = [item.label, item.class, item.category].find(present);
  return v === undefined ? '' : String(v);
}

function clamp01(v: number): number {
  return Math.min(1, Math.max(0, v));
}

/**
 * A model's confidence as it gave it, 1.3 or −0.2 included: what the model said is kept, and
 * the screens that read it (the review queue, the merge of tiles) take any number. Anything
 * but a finite number is no confidence at all (a number too large for JSON reads as
 * Infinity, which the project file could not keep).
 */
export function readConfidence(v: unknown): number | undefined {
  return typeof v === 'number' && Number.isFinite(v) ? v : undefined;
}

export function parseDetections(answer: string, labels: readonly Label[], size?: SentSize | null): ParseResult {
  const stats = newIssueCounts();
  const list = findDetectionList(parseAnswerJson(answer));
  if (list === null) {
    throw new CodedError('BAD_RESPONSE', 'La respuesta del modelo no trae una lista de detecciones reconocible');
  }
  const taken = list.length > MAX_ANSWER_DETECTIONS ? list.slice(0, MAX_ANSWER_DETECTIONS) : list;
  stats.overLimit = list.length - taken.length;
  const boxes = taken.map(readBox);
  const read = boxes.filter((b): b is RawBox => b !== null);
  if (list.length > 0 && read.length === 0) {
    throw new CodedError('BAD_RESPONSE', `La respuesta del modelo no trae coordenadas reconocibles (${countDetections(list.length)} sin box_2d)`);
  }

  // A fold: spreading 40 000 boxes into Math.max overflows the call stack.
  let largest = 0;
  for (const box of read) for (const v of box) largest = Math.max(largest, Math.abs(v));
  let xScale = 1000;
  let yScale = 1000;
  if (largest <= FRACTION_LIMIT) {
    xScale = 1;
    yScale = 1;
  } else if (largest > PROMPT_SCALE_OVERSHOOT) {
    if (size) {
      xScale = size.width;
      yScale = size.height;
    } else {
      stats.unknownScale = read.length;
    }
  }

  const byKey = new Map<string, Label>();
  for (const label of labels) byKey.set(normalizeLabelName(label.name), label);

  const seenNames = new Set<string>();
  const detections: Detection[] = [];
  taken.forEach((item, i) => {
    const box = boxes[i];
    if (box === null || !isObject(item)) {
      stats.badBox += 1;
      return;
    }
    const text = labelText(item);
    const label = byKey.get(normalizeLabelName(text));
    if (!label) {
      stats.unknownLabel += 1;
      const name = text.trim();
      if (name !== '' && !seenNames.has(name)) {
        seenNames.add(name);
        stats.unknownNames.push(name);
      }
      return;
    }
    const [b0, b1, b2, b3] = box;
    let ymin = Math.min(b0, b2) / yScale;
    let ymax = Math.max(b0, b2) / yScale;
    let xmin = Math.min(b1, b3) / xScale;
    let xmax = Math.max(b1, b3) / xScale;
    if (xmin >= 1 || ymin >= 1 || xmax <= 0 || ymax <= 0) {
      stats.outside += 1;
      return;
    }
    xmin = clamp01(xmin);
    ymin = clamp01(ymin);
    xmax = clamp01(xmax);
    ymax = clamp01(ymax);
    if (xmax - xmin < MIN_SIDE - SIDE_TOLERANCE || ymax - ymin < MIN_SIDE - SIDE_TOLERANCE) {
      stats.tiny += 1;
      return;
    }
    const detection: Detection = {
      id: makeId('d_'),
      shape: item.shape === 'rect' ? 'rect' : 'ellipse',
      x: xmin,
      y: ymin,
      w: xmax - xmin,
      h: ymax - ymin,
      labelId: label.id,
      source: 'ai',
    };
    const confidence = readConfidence(item.confidence);
    if (confidence !== undefined) detection.confidence = confidence;
    detections.push(detection);
  });
  return { detections, stats };
}
