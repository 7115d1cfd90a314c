// The prompt tab as plain functions: saved versions and the base version, the images a test
// can run on, and what a test cost.

import type { Detection, Label, Project, Prompt, PromptVersion } from '../../projects/types';
import { costUsd, lookupPrice, type ModelPrice } from '../../providers/prices';
import { pluralize } from '../../ground/format';
import type { TokenUsage } from '../../providers/types';
import { currentBaseVersion, labelCriteria } from '../../detection';

export { setPromptField, type PromptField } from '../../documents/promptEdits';

/** Texts or label criteria changed since the last saved or restored version: what "Guardar versión" would keep. */
export function hasUnsavedDraft(project: Pick<Project, 'prompt' | 'labels'>): boolean {
  const { about, rules } = project.prompt;
  return currentBaseVersion(project) === undefined && (about.trim() !== '' || rules.trim() !== '' || project.prompt.baseVersionId !== undefined);
}

export const baseVersion = currentBaseVersion;

export const nextVersionName = (prompt: Pick<Prompt, 'versions'>) => `v${prompt.versions.length + 1}`;

export function withSavedVersion(project: Project, name: string, id: string, now: number): { project: Project; version: PromptVersion } {
  const version: PromptVersion = {
    id,
    name: name.trim() || nextVersionName(project.prompt),
    createdAt: now,
    about: project.prompt.about,
    rules: project.prompt.rules,
    criteria: labelCriteria(project.labels),
  };
  return { project: { ...project, prompt: { ...project.prompt, versions: [...project.prompt.versions, version], baseVersionId: id } }, version };
}

/**
 * The label names and descriptions a version kept. The text comes from the project file, so it
 * is read with care: `damaged` tells that some of it, or all, could not be read.
 */
export function readCriteria(version: Pick<PromptVersion, 'criteria'>): { pairs: [string, string][]; damaged: boolean } {
  const text: unknown = version.criteria;
  if (text == null) return { pairs: [], damaged: false };
  let parsed: unknown;
  try {
    parsed = typeof text === 'string' ? JSON.parse(text) : undefined;
  } catch {
    parsed = undefined;
  }
  if (!Array.isArray(parsed)) return { pairs: [], damaged: true };
  const pairs = parsed.filter(
    (p: unknown): p is [string, string] => Array.isArray(p) && p.length === 2 && typeof p[0] === 'string' && typeof p[1] === 'string',
  );
  return { pairs, damaged: pairs.length !== parsed.length };
}

/** The version's texts back, and the descriptions it kept for the labels that still have its names. */
export function withRestoredVersion(project: Project, id: string): Project {
  const v = project.prompt.versions.find((x) => x.id === id);
  if (!v) return project;
  const kept = new Map(readCriteria(v).pairs);
  const labels = project.labels.map((l) => (kept.has(l.name) && kept.get(l.name) !== l.description ? { ...l, description: kept.get(l.name)! } : l));
  return { ...project, labels, prompt: { ...project.prompt, about: v.about, rules: v.rules, baseVersionId: v.id } };
}

/**
 * What a restored version cannot bring back: labels added since it was saved, and labels it
 * had that are gone (or renamed). Empty for a version saved before versions kept criteria.
 */
export function labelsChangedSince(version: PromptVersion, labels: readonly Pick<Label, 'name'>[]): { added: string[]; gone: string[] } {
  const { pairs, damaged } = readCriteria(version);
  if (pairs.length === 0 && !damaged) return { added: [], gone: [] };
  const kept = pairs.map(([name]) => name);
  const now = labels.map((l) => l.name);
  return { added: now.filter((n) => !kept.includes(n)), gone: kept.filter((n) => !now.includes(n)) };
}

/** The toast of a restore: plain when the version is the prompt again, else what keeps it apart. */
export function restoredToast(version: PromptVersion, restored: Pick<Project, 'prompt' | 'labels'>): { text: string; kind: 'ok' | 'info' | 'error' } {
  if (currentBaseVersion(restored)?.id === version.id) return { text: `Se restauró «${version.name}»`, kind: 'ok' };
  const { pairs, damaged } = readCriteria(version);
  if (damaged) {
    const what = pairs.length === 0 ? 'pero no las descripciones de las etiquetas' : 'pero solo parte de las descripciones de las etiquetas';
    return {
      text:
        `Se restauraron los textos de «${version.name}», ${what}: las que guardó esa versión están dañadas en el archivo del proyecto. ` +
        'Revisá las descripciones en Entrenamiento y guardá una versión nueva.',
      kind: 'error',
    };
  }
  const { added, gone } = labelsChangedSince(version, restored.labels);
  const names = (list: string[]) => list.map((n) => `«${n}»`).join(', ');
  const detail = [added.length > 0 ? `nuevas: ${names(added)}` : '', gone.length > 0 ? `ya no están: ${names(gone)}` : ''].filter(Boolean).join('; ');
  const text =
    `Se restauraron los textos de «${version.name}», pero las etiquetas cambiaron desde esa versión${detail ? ` (${detail})` : ''}. ` +
    'Guardá una versión nueva para registrar el prompt con las etiquetas actuales.';
  return { text, kind: 'info' };
}

export function versionsNewestFirst(prompt: Pick<Prompt, 'versions'>): PromptVersion[] {
  return [...prompt.versions].sort((a, b) => b.createdAt - a.createdAt);
}

export interface TestImageOption {
  id: string;
  name: string;
  /** Hand marks of a training image; none for a photo of an analysis. */
  marks?: number;
}

export interface TestImageGroup {
  name: string;
  options: TestImageOption[];
}

/** The training images, then each analysis's photos, in project order. */
export function testImageGroups(project: Pick<Project, 'trainingImages' | 'analyses'>): TestImageGroup[] {
  const groups: TestImageGroup[] = [];
  if (project.trainingImages.length > 0) {
    groups.push({ name: 'Entrenamiento', options: project.trainingImages.map((i) => ({ id: i.id, name: i.name, marks: i.marks.length })) });
  }
  for (const a of project.analyses) {
    if (a.images.length > 0) groups.push({ name: a.name, options: a.images.map((i) => ({ id: i.id, name: i.name })) });
  }
  return groups;
}

/** The first training image with marks, else the first image at all. */
export function firstTestImage(project: Pick<Project, 'trainingImages' | 'analyses'>): string | null {
  const marked = project.trainingImages.find((i) => i.marks.length > 0);
  if (marked) return marked.id;
  return testImageGroups(project)[0]?.options[0]?.id ?? null;
}

export function optionText(o: TestImageOption, tested: boolean): string {
  return `${o.name}${o.marks !== undefined ? ` · ${pluralize(o.marks, 'marca', 'marcas')}` : ''}${tested ? ' · probada' : ''}`;
}

/** A tag on the test canvas: names past 14 characters are cut to 13 and an ellipsis. */
export function shortTag(name: string): string {
  return name.length > 14 ? `${name.slice(0, 13)}…` : name;
}

/** Detections per label id. */
export function countByLabel(detections: readonly Pick<Detection, 'labelId'>[]): Map<string, number> {
  const counts = new Map<string, number>();
  for (const d of detections) counts.set(d.labelId, (counts.get(d.labelId) ?? 0) + 1);
  return counts;
}

/**
 * Money of a test, call by call at the price of the model that answered each call; unknown
 * (undefined) as soon as one call's model has no price.
 */
export function createTestMeter(prices: Readonly<Record<string, ModelPrice>>) {
  const usage: TokenUsage = { calls: 0, inputTokens: 0, outputTokens: 0 };
  let usd: number | undefined = 0;
  return {
    add(call: TokenUsage, info: { model: string }) {
      usage.calls += call.calls;
      usage.inputTokens += call.inputTokens;
      usage.outputTokens += call.outputTokens;
      const cost = costUsd(call, lookupPrice(info.model, prices));
      usd = usd === undefined || cost === undefined ? undefined : usd + cost;
    },
    usage: () => ({ ...usage }),
    usd: () => usd,
  };
}
