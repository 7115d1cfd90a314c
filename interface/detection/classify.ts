// Hybrid detection: Cellpose's candidates, drawn as numbered rectangles, are classified by
// the vision model; the boxes stay Cellpose's. Batches of at most 120 per view, and one
// follow-up question for the numbers the model left out.

import type { Detection } from '../projects/types';
import type { ModelPart } from '../providers/types';
import { makeId } from '../ground/ids';
import { normalizeLabelName, readConfidence, readLooseJson, toNumber } from './answer';
import { addUsage, askModel, zeroUsage, type DetectionContext, type DetectionResult, type FractionRect, type SegmentationCandidate } from './context';
import { examplesParts } from './message';
import { promptSections } from './prompt';
import type { Tile } from './tiling';
import { interfaceError } from '../ground/errors';

export const BATCH_SIZE = 120;
const MAX_UNANSWERED_SHARE = 0.1;
const IGNORE_KEY = 'ignorar';
export const HYBRID_TRUNCATED = 'La respuesta se cortó antes de clasificar todas las candidatas. Probá de nuevo.';
const WHOLE_CAPTION = 'Imagen con las candidatas numeradas:';
const TILE_CAPTION = 'Mosaico de la foto (a resolución completa) con las candidatas numeradas; las coordenadas son relativas a este mosaico:';

/** A part of the image in fractions of its size. */
export type View = FractionRect;

export const WHOLE_VIEW: View = { x: 0, y: 0, w: 1, h: 1 };

export interface Batch {
  view: View;
  /** The tile the view comes from, when the image is cut. */
  tile?: Tile;
  candidates: SegmentationCandidate[];
}

function chunks<T>(items: readonly T[], size: number): T[][] {
  const out: T[][] = [];
  for (let i = 0; i < items.length; i += size) out.push(items.slice(i, i + size));
  return out;
}

/** Candidates sorted by y then x, each in the view of the nearest tile centre, split into batches. */
export function planBatches(
  candidates: readonly SegmentationCandidate[],
  tiles: readonly Tile[],
  size: { width: number; height: number } | undefined,
): Batch[] {
  const sorted = [...candidates].sort((a, b) => a.y - b.y || a.x - b.x);
  if (tiles.length <= 1 || !size) return chunks(sorted, BATCH_SIZE).map((c) => ({ view: WHOLE_VIEW, candidates: c }));
  const { width: W, height: H } = size;
  const members = tiles.map(() => [] as SegmentationCandidate[]);
  for (const c of sorted) {
    const cx = (c.x + c.w / 2) * W;
    const cy = (c.y + c.h / 2) * H;
    let best = 0;
    let bestDistance = Infinity;
    tiles.forEach((t, i) => {
      const d = Math.hypot(t.x + t.w / 2 - cx, t.y + t.h / 2 - cy);
      if (d < bestDistance) {
        bestDistance = d;
        best = i;
      }
    });
    members[best].push(c);
  }
  return tiles.flatMap((tile, i) =>
    chunks(members[i], BATCH_SIZE).map((c) => ({ view: { x: tile.x / W, y: tile.y / H, w: tile.w / W, h: tile.h / H }, tile, candidates: c })),
  );
}

function coord(v: number, origin: number, extent: number): number {
  return Math.round(Math.min(1, Math.max(0, (v - origin) / extent)) * 1000);
}

export function classificationTask(batch: Pick<Batch, 'view' | 'candidates'>): string {
  const { view } = batch;
  const lines = batch.candidates.map((c) => {
    const ymin = coord(c.y, view.y, view.h);
    const xmin = coord(c.x, view.x, view.w);
    const ymax = coord(c.y + c.h, view.y, view.h);
    const xmax = coord(c.x + c.w, view.x, view.w);
    return `${c.id}: [${ymin}, ${xmin}, ${ymax}, ${xmax}]`;
  });
  return [
    '## Tarea',
    'Un modelo de segmentación ya encontró las células candidatas de la última imagen. Cada una está marcada con un rectángulo celeste y un número (id).',
    'Clasificá cada candidata con una de las etiquetas exactas de la lista, o con "ignorar" si no corresponde a ninguna o si las reglas dicen ignorarla (cortada por el borde, artefacto, superpuesta, etc.). No agregues células nuevas.',
    '',
    'Candidatas de esta imagen (id: [ymin, xmin, ymax, xmax] en coordenadas 0–1000):',
    ...lines,
    '',
    'Respondé únicamente con JSON válido, sin texto adicional, con una entrada por cada id:',
    '{"cells":[{"id":12,"label":"<nombre exacto o ignorar>","confidence":0.9}]}',
  ].join('\n');
}

export interface ClassificationAnswer {
  id: number;
  label: string;
  confidence?: number;
}

/** The items of a classification answer; an answer that is not JSON has none. */
export function readClassification(text: string): ClassificationAnswer[] {
  const read = readLooseJson(text);
  if (!read.ok) return [];
  const value = read.value;
  let list: unknown[] = [];
  if (typeof value === 'object' && value !== null && Array.isArray((value as { cells?: unknown }).cells)) {
    list = (value as { cells: unknown[] }).cells;
  } else if (Array.isArray(value)) {
    list = value;
  } else if (typeof value === 'object' && value !== null) {
    const arrays = Object.values(value).filter(Array.isArray);
    if (arrays.length === 1) list = arrays[0];
  }
  const items: ClassificationAnswer[] = [];
  for (const item of list) {
    if (typeof item !== 'object' || item === null) continue;
    const record = item as Record<string, unknown>;
    const id = toNumber(record.id);
    if (!Number.isFinite(id)) continue;
    const label = record.label === undefined || record.label === null ? '' : String(record.label);
    const confidence = readConfidence(record.confidence);
    items.push({ id, label, ...(confidence !== undefined ? { confidence } : {}) });
  }
  return items;
}

interface Tally {
  detections: Detection[];
  unknown: number;
  unknownNames: string[];
}

function notCounted(n: number): string {
  return n === 1 ? 'no se contó' : 'no se contaron';
}

export function classificationSentences(unanswered: number, total: number, unknown: number, names: readonly string[]): string[] {
  const out: string[] = [];
  if (unanswered > 0) out.push(`La IA no clasificó ${unanswered} de ${total} células candidatas (sin respuesta); ${notCounted(unanswered)}.`);
  if (unknown > 0) {
    const what = unknown === 1 ? 'candidata con una etiqueta desconocida' : 'candidatas con etiquetas desconocidas';
    const shown =
      names.length > 0
        ? ` (${names
            .slice(0, 3)
            .map((n) => `«${n}»`)
            .join(', ')})`
        : '';
    out.push(`La IA clasificó ${unknown} ${what}${shown}; ${notCounted(unknown)}.`);
  }
  return out;
}

export async function classifyCandidates(
  ctx: DetectionContext,
  imageId: string,
  candidates: readonly SegmentationCandidate[],
  tiles: readonly Tile[],
  size: { width: number; height: number } | undefined,
): Promise<DetectionResult> {
  const usage = zeroUsage();
  if (candidates.length === 0) return { detections: [], usage, issues: [] };
  const { intro, labelsSection } = promptSections(ctx.about, ctx.rules, ctx.labels);
  const common: ModelPart[] = [{ kind: 'text', text: `${intro}\n\n${labelsSection}` }, ...examplesParts(ctx.labels, ctx.crops)];
  const byKey = new Map(ctx.labels.map((l) => [normalizeLabelName(l.name), l]));
  const tally: Tally = { detections: [], unknown: 0, unknownNames: [] };

  const ask = async (batch: Batch): Promise<SegmentationCandidate[]> => {
    const parts: ModelPart[] = [
      ...common,
      { kind: 'text', text: classificationTask(batch) },
      { kind: 'text', text: batch.tile ? TILE_CAPTION : WHOLE_CAPTION },
      { kind: 'image', ...(await ctx.io.numbered(imageId, batch.view, batch.candidates)) },
    ];
    const answer = await askModel(ctx, parts, HYBRID_TRUNCATED);
    addUsage(usage, answer.usage);
    const open = new Map(batch.candidates.map((c) => [c.id, c]));
    for (const item of readClassification(answer.text)) {
      const candidate = open.get(item.id);
      if (!candidate) continue;
      open.delete(item.id);
      const key = normalizeLabelName(item.label);
      const label = byKey.get(key);
      if (label) {
        const { x, y, w, h } = candidate;
        tally.detections.push({
          id: makeId('d_'),
          shape: 'ellipse',
          x,
          y,
          w,
          h,
          labelId: label.id,
          source: 'ai',
          ...(item.confidence !== undefined ? { confidence: item.confidence } : {}),
        });
      } else if (key !== IGNORE_KEY) {
        tally.unknown += 1;
        const name = item.label.trim();
        if (name && !tally.unknownNames.includes(name)) tally.unknownNames.push(name);
      }
    }
    return [...open.values()];
  };

  let unanswered = 0;
  for (const batch of planBatches(candidates, tiles, size)) {
    if (batch.candidates.length === 0) continue;
    const missing = await ask(batch);
    if (missing.length > 0) unanswered += (await ask({ ...batch, candidates: missing })).length;
  }
  if (unanswered > MAX_UNANSWERED_SHARE * candidates.length) {
    throw interfaceError(
      `La IA no respondió por ${unanswered} de ${candidates.length} células candidatas, aun después de volver a preguntar. Probá de nuevo esta imagen.`,
    );
  }
  return {
    detections: tally.detections,
    usage,
    issues: classificationSentences(unanswered, candidates.length, tally.unknown, tally.unknownNames),
  };
}
