// What one run's detections need, built once per run: the frozen texts, labels and
// settings, the example crops, and the outside world (provider calls, pictures, Cellpose)
// behind one interface that tests replace.

import type { Detection, DetectionMode, FrozenExample, Label, LocalModelRecord, Project, TilingSettings, TokenUsage } from '../projects/types';
import type { ProviderId } from '../providers/catalog';
import { CodedError, LOCAL_MODEL, TruncatedResponseError } from '../providers/codedError';
import type { ModelAnswer, ModelPart, RequestOptions } from '../providers/types';
import type { PixelRect, PreparedImage } from './imagePrep';
import { exampleCropsByLabel, type CropGroup } from './message';
import { defaultTiling } from './tiling';

export interface CellBox {
  x: number;
  y: number;
  w: number;
  h: number;
  area: number;
}

export interface SegmentationResult {
  width: number;
  height: number;
  cells: CellBox[];
}

export interface SegmentationCandidate {
  id: number;
  x: number;
  y: number;
  w: number;
  h: number;
  area: number;
}

/** A rectangle in fractions 0..1 of the image's width and height. */
export interface FractionRect {
  x: number;
  y: number;
  w: number;
  h: number;
}

export type UsageListener = (usage: TokenUsage, info: { model: string; version?: string }) => void;

/** Everything a detection does outside the page's memory. */
export interface DetectionIO {
  callModel: (provider: ProviderId, model: string, parts: readonly ModelPart[], options?: RequestOptions) => Promise<ModelAnswer>;
  /** The whole stored image, or a rectangle of it, ready to send. */
  picture: (imageId: string, region?: PixelRect) => Promise<PreparedImage>;
  /** Starts preparing pictures that will be asked for soon, so they are ready when their turn comes. */
  warm?: (imageId: string, regions: readonly (PixelRect | undefined)[]) => void;
  crop: (example: FrozenExample) => Promise<PreparedImage>;
  /** A view of the image (fractions of its size) with the candidates drawn as numbered rectangles. */
  numbered: (imageId: string, view: FractionRect, candidates: readonly SegmentationCandidate[]) => Promise<PreparedImage>;
  segment: (imageId: string, local: LocalModelRecord) => Promise<SegmentationResult>;
  /** The image's work is over: its decoded picture may go. */
  release: (imageId: string) => void;
  /** The run is over: pictures still being prepared for it are dropped. */
  close?: () => void;
  /** Whether the project's folder, or the projects folder, is no longer where the run reads its pictures. */
  projectGone?: () => Promise<boolean>;
}

export interface DetectionContext {
  project: Project;
  provider: ProviderId;
  model: string;
  about: string;
  rules: string;
  labels: Label[];
  crops: CropGroup[];
  mode: DetectionMode;
  local: LocalModelRecord;
  localLabelId?: string;
  tiling: TilingSettings;
  onUsage?: UsageListener;
  io: DetectionIO;
}

export interface DetectionResult {
  detections: Detection[];
  usage: TokenUsage;
  issues: string[];
  tiles?: number;
}

/** The local model cannot run on this computer: the whole run stops, no single image fails. */
export class LocalModelError extends CodedError {
  constructor(message: string) {
    super(LOCAL_MODEL, message);
    this.name = 'LocalModelError';
  }
}

export const NO_LABEL_FOR_LOCAL = 'Para el modo local hace falta al menos una etiqueta: creala en Entrenamiento.';

export type ContextInput = Omit<DetectionContext, 'crops' | 'localLabelId' | 'tiling'> & {
  /** The frozen tiling; the project's (or the default) when absent. */
  tiling?: TilingSettings;
  examples: FrozenExample[];
};

export interface BuiltContext {
  context: DetectionContext;
  /** Examples whose crop could not be made; the run says so instead of hiding it. */
  failedCrops: FrozenExample[];
}

export async function buildDetectionContext(input: ContextInput): Promise<BuiltContext> {
  const { project, labels, mode } = input;
  const localLabelId = labels.some((l) => l.id === project.localLabelId) ? project.localLabelId : labels[0]?.id;
  if (mode === 'local' && localLabelId === undefined) throw new LocalModelError(NO_LABEL_FOR_LOCAL);
  const { groups, failed } = mode === 'local' ? { groups: [], failed: [] } : await exampleCropsByLabel(labels, input.examples, input.io.crop);
  return {
    context: {
      project,
      provider: input.provider,
      model: input.model,
      about: input.about,
      rules: input.rules,
      labels,
      crops: groups,
      mode,
      local: input.local,
      localLabelId,
      tiling: input.tiling ?? project.tiling ?? defaultTiling,
      onUsage: input.onUsage,
      io: input.io,
    },
    failedCrops: failed,
  };
}

/** One provider call of a detection; an answer cut at the output limit fails with `truncated`. */
export async function askModel(ctx: DetectionContext, parts: readonly ModelPart[], truncated: string): Promise<ModelAnswer> {
  try {
    return await ctx.io.callModel(ctx.provider, ctx.model, parts, { onUsage: ctx.onUsage });
  } catch (err) {
    if (err instanceof TruncatedResponseError) throw new CodedError('BAD_RESPONSE', truncated);
    throw err;
  }
}

export function zeroUsage(): TokenUsage {
  return { calls: 0, inputTokens: 0, outputTokens: 0 };
}

export function addUsage(into: TokenUsage, from: TokenUsage): TokenUsage {
  into.calls += from.calls;
  into.inputTokens += from.inputTokens;
  into.outputTokens += from.outputTokens;
  return into;
}
