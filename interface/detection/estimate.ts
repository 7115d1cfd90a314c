// The token estimate shown before a run: calls, input and output tokens for the images
// about to be analysed with the project's current settings. Rough by nature; the real
// usage is what the providers report.

import type { AnalysisImage, ImportedImage, Project, TokenUsage } from '../projects/types';
import { estimateImageTokens } from '../providers/tokens';
import { exampleCountsByLabel, EXAMPLES_PER_LABEL } from './examples';
import { MAX_SENT_SIDE } from './answer';
import { modeOf } from './runConfig';
import { defaultTiling, planTiles, type Tile } from './tiling';

export const DEFAULT_CELLS_PER_IMAGE = 150;
const CELL_MARGIN = 1.2;
const FIXED_PROMPT_CHARS = 1800;
const CHARS_PER_LABEL = 80;
const CHARS_PER_TOKEN = 3.5;
const CROP_SIDE = 160;
const THINKING_TOKENS = 2000;
const TOKENS_PER_CELL = 40;
const TILED_EXTRA = 0.15;
const TOKENS_PER_CALL = 60;
const HYBRID_CANDIDATES = 1.3;
const HYBRID_IN_PER_CANDIDATE = 14;
const HYBRID_OUT_PER_CANDIDATE = 16;
const HYBRID_BATCH = 120;

export type Estimate = Omit<TokenUsage, 'calls'> & { calls: number };

export function isThinkingModel(id: string): boolean {
  const m = id.toLowerCase().replace(/^models\//, '');
  const gemini = /^gemini-(2\.5|[3-9])/.exec(m);
  if (gemini) return !m.slice(gemini[0].length).includes('lite');
  return m.startsWith('gpt-5') || /^o\d/.test(m);
}

/** The size of an image of the project: training images first, then every analysis. */
export function imageSizeOf(project: Pick<Project, 'trainingImages' | 'analyses'>, imageId: string): { width: number; height: number } | undefined {
  const found: ImportedImage | undefined =
    project.trainingImages.find((i) => i.id === imageId) ?? project.analyses.flatMap((a) => a.images).find((i) => i.id === imageId);
  return found ? { width: found.width, height: found.height } : undefined;
}

export function tilesFor(project: Pick<Project, 'detectionMode' | 'tiling'>, image: Pick<ImportedImage, 'width' | 'height'>): Tile[] {
  if (modeOf(project) === 'local') return [{ index: 0, row: 0, col: 0, x: 0, y: 0, w: image.width, h: image.height }];
  return planTiles(image.width, image.height, project.tiling ?? defaultTiling);
}

export function meanCellsPerImage(project: Pick<Project, 'analyses'>): number {
  let images = 0;
  let cells = 0;
  for (const analysis of project.analyses) {
    if (modeOf(analysis) === 'local') continue;
    for (const image of analysis.images) {
      if (image.status !== 'done') continue;
      images += 1;
      cells += image.detections.filter((d) => d.source === 'ai' && !d.deleted).length;
    }
  }
  return images === 0 ? DEFAULT_CELLS_PER_IMAGE : Math.max(1, cells / images);
}

export function estimateRun(project: Project, images: readonly Pick<AnalysisImage, 'width' | 'height'>[]): Estimate {
  const mode = modeOf(project);
  if (mode === 'local') return { calls: 0, inputTokens: 0, outputTokens: 0 };
  const provider = project.provider;
  const textTokens = Math.ceil(
    (project.prompt.about.length + project.prompt.rules.length + FIXED_PROMPT_CHARS + CHARS_PER_LABEL * project.labels.length) / CHARS_PER_TOKEN,
  );
  const crops = exampleCountsByLabel(project).reduce((sum, n) => sum + Math.min(EXAMPLES_PER_LABEL, n), 0);
  const fixedInput = textTokens + crops * estimateImageTokens(provider, CROP_SIDE, CROP_SIDE);
  const s = meanCellsPerImage(project) * CELL_MARGIN;
  const thinking = isThinkingModel(project.model) ? THINKING_TOKENS : 0;

  let tiles = 0;
  let tiled = 0;
  let input = 0;
  for (const image of images) {
    const plan = tilesFor(project, image);
    tiles += plan.length;
    if (plan.length > 1) tiled += 1;
    for (const tile of plan) {
      const scale = Math.min(1, MAX_SENT_SIDE / Math.max(tile.w, tile.h));
      input += fixedInput + estimateImageTokens(provider, tile.w * scale, tile.h * scale);
    }
  }
  const n = images.length;
  if (mode === 'cloud') {
    return {
      calls: tiles,
      inputTokens: input,
      outputTokens: Math.round((n * s + tiled * s * TILED_EXTRA) * TOKENS_PER_CELL + tiles * (TOKENS_PER_CALL + thinking)),
    };
  }
  const e = s * HYBRID_CANDIDATES;
  const calls = Math.max(tiles, n * Math.max(1, Math.ceil(e / HYBRID_BATCH)));
  return {
    calls,
    inputTokens: input + Math.round(n * e * HYBRID_IN_PER_CANDIDATE),
    outputTokens: Math.round(n * e * HYBRID_OUT_PER_CANDIDATE + calls * (TOKENS_PER_CALL + thinking)),
  };
}
