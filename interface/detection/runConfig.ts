// What an analysis freezes at its first start: the provider, model, prompt, labels,
// example marks and detection settings it keeps for every later resume.

import type { Analysis, DetectionMode, Label, Project, PromptVersion, RunConfig } from '../projects/types';
import { lookupPrice } from '../providers/prices';
import type { AppSettings } from '../settings/appSettings';
import { countExamples, freezeExamples } from './examples';
import { displayForAI } from './imagePrep';
import { defaultTiling } from './tiling';

export const NO_SAVED_VERSION = 'Sin versión guardada';

export function modeOf(source: { detectionMode?: DetectionMode; mode?: DetectionMode }): DetectionMode {
  return source.detectionMode ?? source.mode ?? 'cloud';
}

/** The label criteria the AI reads beside the prompt texts, as one comparable text. */
export function labelCriteria(labels: readonly Pick<Label, 'name' | 'description'>[]): string {
  return JSON.stringify(labels.map((l) => [l.name, l.description]));
}

/**
 * The saved version the prompt still equals: its texts (kept by `baseVersionId`) and, for a
 * version saved with them, its label criteria. Criteria edited since make the prompt changed,
 * as edited texts do, so a run never claims a version whose criteria it did not use.
 */
export function currentBaseVersion(project: Pick<Project, 'prompt' | 'labels'>): PromptVersion | undefined {
  const base = project.prompt.versions.find((v) => v.id === project.prompt.baseVersionId);
  if (!base || (base.criteria !== undefined && base.criteria !== labelCriteria(project.labels))) return undefined;
  return base;
}

export function promptVersionLabel(project: Pick<Project, 'prompt' | 'labels'>): string {
  return currentBaseVersion(project)?.name ?? NO_SAVED_VERSION;
}

export function runConfigOf(project: Project, settings: Pick<AppSettings, 'localModel'>): RunConfig {
  const mode = modeOf(project);
  const config: RunConfig = { tiling: project.tiling ?? defaultTiling };
  const display = displayForAI(project);
  if (display) config.display = display;
  if (mode !== 'cloud') config.local = { ...settings.localModel };
  if (mode !== 'local') {
    const examples = freezeExamples(project);
    config.exampleMarkIds = examples.map((e) => e.markId);
    config.examples = examples;
  }
  if (project.provider === 'gemini' && mode !== 'local') config.temperature = 0;
  return config;
}

/** The fields the first start writes into an analysis. */
export function analysisSnapshot(project: Project, settings: Pick<AppSettings, 'localModel' | 'prices'>, now: number): Partial<Analysis> {
  const price = lookupPrice(project.model, settings.prices);
  return {
    provider: project.provider,
    model: project.model,
    promptVersionName: promptVersionLabel(project),
    promptSnapshot: JSON.stringify({ about: project.prompt.about, rules: project.prompt.rules }),
    labelsSnapshot: project.labels,
    exampleCount: countExamples(project),
    mode: modeOf(project),
    ...(price ? { price } : {}),
    startedAt: now,
    usage: { calls: 0, inputTokens: 0, outputTokens: 0 },
    runConfig: runConfigOf(project, settings),
  };
}

/** The frozen prompt texts, each falling back to the project's when missing or unreadable. */
export function frozenTexts(analysis: Pick<Analysis, 'promptSnapshot'>, project: Pick<Project, 'prompt'>): { about: string; rules: string } {
  let parsed: unknown;
  try {
    parsed = analysis.promptSnapshot === undefined ? undefined : JSON.parse(analysis.promptSnapshot);
  } catch {
    parsed = undefined;
  }
  const record = typeof parsed === 'object' && parsed !== null ? (parsed as Record<string, unknown>) : {};
  return {
    about: typeof record.about === 'string' ? record.about : project.prompt.about,
    rules: typeof record.rules === 'string' ? record.rules : project.prompt.rules,
  };
}
