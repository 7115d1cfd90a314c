// What changed between two saved versions of a project, as journal entries in a fixed
// order. Entries with a key merge with earlier ones of the same key (see merge.ts).

import { pluralize } from '../../ground/format';
import type { JournalDraft } from '../journalSeam';
import { countExamples } from '../record';
import type { Analysis, Project } from '../types';
import { analysisResultText, countCompleteReferences, countCorrections } from './counts';
import { COUNTER_TEXTS } from './merge';
import { detectionModeText, documentCitation, formatCalibration, projectAiText } from './texts';

/** Deep equality of JSON values, whatever the order of object keys. */
export function sameJson(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (typeof a !== 'object' || typeof b !== 'object' || a === null || b === null) return false;
  if (Array.isArray(a) !== Array.isArray(b)) return false;
  if (Array.isArray(a)) {
    const bs = b as unknown[];
    return a.length === bs.length && a.every((v, i) => sameJson(v, bs[i]));
  }
  const ra = a as Record<string, unknown>;
  const rb = b as Record<string, unknown>;
  const ka = Object.keys(ra).filter((k) => ra[k] !== undefined);
  const kb = Object.keys(rb).filter((k) => rb[k] !== undefined);
  return ka.length === kb.length && ka.every((k) => Object.hasOwn(rb, k) && sameJson(ra[k], rb[k]));
}

function counter(kind: 'trainImages' | 'examples', from: number, to: number): JournalDraft[] {
  return from === to ? [] : [{ text: COUNTER_TEXTS[kind](from, to, ''), key: kind, from, to }];
}

function tilingText(t: NonNullable<Project['tiling']>): string {
  if (t.mode === 'off') return 'Mosaicos desactivados';
  const mode = t.mode === 'fixed' ? 'siempre' : 'automático';
  return `Mosaicos: ${mode}, ${t.tileSize} px, superposición ${Math.round(t.overlap * 100)} %`;
}

function launchText(a: Analysis): string {
  const how = a.provider ? projectAiText(a) : detectionModeText(a.mode);
  let text = `Se lanzó «${a.name}»: ${pluralize(a.images.length, 'imagen', 'imágenes')} · ${how}`;
  if (a.promptVersionName) text += ` · prompt «${a.promptVersionName}»`;
  if (a.exampleCount) text += ` · ${a.exampleCount} ejemplos`;
  return text;
}

function analysisEntries(before: Analysis | undefined, after: Analysis, project: Project): JournalDraft[] {
  const out: JournalDraft[] = [];
  if (before && before.name !== after.name) {
    out.push({ text: `El análisis «${before.name}» pasó a llamarse «${after.name}»` });
  }
  const was = before?.status ?? 'draft';
  if (after.status !== was) {
    if (after.status === 'running' && was === 'draft') out.push({ text: launchText(after) });
    else if (after.status === 'done') out.push({ text: `Terminó «${after.name}»: ${analysisResultText(after, project)}` });
    else if (after.status === 'cancelled') out.push({ text: `Se canceló «${after.name}»` });
  }
  if (after.locked && !before?.locked) out.push({ text: `Se bloqueó «${after.name}» (solo lectura)` });
  if (before) {
    const pairs = [
      ['corrections', countCorrections(before), countCorrections(after)],
      ['references', countCompleteReferences(before), countCompleteReferences(after)],
    ] as const;
    for (const [kind, from, to] of pairs) {
      if (from !== to) out.push({ text: COUNTER_TEXTS[kind](from, to, after.name), key: `${kind}:${after.id}`, from, to });
    }
  }
  return out;
}

export function diffProjects(a: Project, b: Project): JournalDraft[] {
  const out: JournalDraft[] = [];
  if (a.name !== b.name) out.push({ text: `El proyecto pasó a llamarse «${b.name}»` });
  if (a.description !== b.description) out.push({ text: 'Se actualizó la descripción del proyecto', key: 'description' });
  if (a.provider !== b.provider || a.model !== b.model) {
    out.push({ text: `IA del proyecto: ${projectAiText(a)} → ${projectAiText(b)}` });
  }
  if ((a.detectionMode ?? 'cloud') !== (b.detectionMode ?? 'cloud')) {
    out.push({ text: `Modo de detección: ${detectionModeText(b.detectionMode)}` });
  }
  if (a.pixelSizeUm !== b.pixelSizeUm) {
    out.push({
      text:
        typeof b.pixelSizeUm === 'number' ? `Calibración del proyecto: ${formatCalibration(b.pixelSizeUm)}` : 'Se quitó la calibración del proyecto',
    });
  }
  // Compared as values: the same tiling written with its keys in another order is no change.
  if (b.tiling && !sameJson(a.tiling ?? null, b.tiling)) out.push({ text: tilingText(b.tiling), key: 'tiling' });
  if (b.metaFields && (a.metaFields ?? []).join('|') !== b.metaFields.join('|')) {
    out.push({ text: `Datos por imagen: ${b.metaFields.join(', ') || 'ninguno'}`, key: 'metaFields' });
  }

  const oldLabels = new Map(a.labels.map((l) => [l.id, l]));
  for (const label of b.labels) {
    const old = oldLabels.get(label.id);
    const description = (label.description ?? '').trim();
    if (old) {
      if (old.name !== label.name) out.push({ text: `La etiqueta «${old.name}» pasó a llamarse «${label.name}»` });
      if ((old.description ?? '') !== (label.description ?? '') && description) {
        out.push({ text: `Criterio de «${label.name}»: ${description}`, key: `labelDesc:${label.id}` });
      }
    } else {
      out.push({ text: `Nueva etiqueta «${label.name}»${description ? `: ${description}` : ''}` });
    }
  }
  const newLabels = new Set(b.labels.map((l) => l.id));
  for (const label of a.labels) if (!newLabels.has(label.id)) out.push({ text: `Se borró la etiqueta «${label.name}»` });

  for (const entry of counter('trainImages', a.trainingImages.length, b.trainingImages.length)) out.push(entry);
  for (const entry of counter('examples', countExamples(a), countExamples(b))) out.push(entry);

  const oldVersions = new Set(a.prompt.versions.map((v) => v.id));
  const added = b.prompt.versions.filter((v) => !oldVersions.has(v.id));
  for (const v of added) out.push({ text: `Se guardó la versión del prompt «${v.name}»` });
  if (added.length === 0 && (a.prompt.about !== b.prompt.about || a.prompt.rules !== b.prompt.rules)) {
    out.push({ text: 'Se editó el prompt', key: 'promptDraft' });
  }

  const oldDocs = new Map((a.documents ?? []).map((d) => [d.id, d]));
  for (const doc of b.documents ?? []) {
    const old = oldDocs.get(doc.id);
    if (!old) out.push({ text: `Se agregó el documento «${doc.name}»` });
    else if (old.status !== 'done' && doc.status === 'done' && doc.extraction) {
      out.push({ text: `Se leyó con IA: ${documentCitation(doc)} (${doc.extraction.items.length} datos extraídos)` });
    }
  }
  const newDocs = new Set((b.documents ?? []).map((d) => d.id));
  for (const doc of a.documents ?? []) if (!newDocs.has(doc.id)) out.push({ text: `Se quitó el documento «${doc.name}»` });

  const oldAnalyses = new Map(a.analyses.map((x) => [x.id, x]));
  for (const analysis of b.analyses) {
    for (const entry of analysisEntries(oldAnalyses.get(analysis.id), analysis, b)) out.push(entry);
  }
  const newAnalyses = new Set(b.analyses.map((x) => x.id));
  for (const analysis of a.analyses) {
    if (!newAnalyses.has(analysis.id) && analysis.status !== 'draft') out.push({ text: `Se borró el análisis «${analysis.name}»` });
  }
  return out;
}
