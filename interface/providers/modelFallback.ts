// The entry point of every AI feature: one request with time-out detection, and a
// model the provider no longer knows replaced once by a pick from a fresh listing.

import type { ProviderId } from './catalog';
import { CodedError, hasCode, ProviderTimeoutError } from './codedError';
import { listModels } from './listing';
import { pickFallbackModel } from './pickFallback';
import { requestProvider } from './requestProvider';
import type { ModelAnswer, ModelPart, RequestOptions } from './types';

export type ModelFallbackListener = (provider: ProviderId, oldModel: string, newModel: string) => void;

// The relay gives up after 180 s; a connection dropped after this long is the
// provider's slowness, not a lost connection.
export const TIMEOUT_THRESHOLD_MS = 170000;

function isOnline(): boolean {
  return typeof navigator === 'undefined' || navigator.onLine !== false;
}

export async function withTimeoutDetection<T>(action: () => Promise<T>): Promise<T> {
  const start = Date.now();
  try {
    return await action();
  } catch (err) {
    if (hasCode(err, 'OFFLINE') && isOnline() && Date.now() - start >= TIMEOUT_THRESHOLD_MS) {
      throw new ProviderTimeoutError();
    }
    throw err;
  }
}

export interface ModelCaller {
  /** One request; a model the provider no longer knows is replaced once per page by a listed one. */
  callModel: (provider: ProviderId, model: string, parts: readonly ModelPart[], options?: RequestOptions) => Promise<ModelAnswer>;
  /** Registers the one listener told about a substitution, replacing any earlier one. */
  onModelFallback: (next: ModelFallbackListener) => void;
}

/** A caller with its own table of substitutes; the page uses one (`callModel`), tests make their own. */
export function createModelCaller(): ModelCaller {
  let listener: ModelFallbackListener | null = null;
  // Lives as long as the caller: after a restart the requested model is asked again.
  const substitutes = new Map<string, string>();

  async function callModel(provider: ProviderId, model: string, parts: readonly ModelPart[], options: RequestOptions = {}): Promise<ModelAnswer> {
    const key = `${provider}:${model}`;
    const asked = substitutes.get(key) ?? model;
    let firstFailure: unknown;
    try {
      return await withTimeoutDetection(() => requestProvider(provider, asked, parts, options));
    } catch (err) {
      if (!hasCode(err, 'MODEL_NOT_FOUND') || substitutes.has(key)) throw err;
      firstFailure = err;
    }
    const substitute = pickFallbackModel(provider, await listModels(provider));
    if (substitute === undefined || substitute === asked) throw firstFailure as CodedError;
    // Parallel calls may all get here; only the first records the pair and tells the listener.
    if (!substitutes.has(key)) {
      substitutes.set(key, substitute);
      listener?.(provider, model, substitute);
    }
    return withTimeoutDetection(() => requestProvider(provider, substitute, parts, options));
  }

  return {
    callModel,
    onModelFallback: (next) => {
      listener = next;
    },
  };
}

const pageCaller = createModelCaller();

/** The page's caller: every AI feature asks through it; start-up registers its listener. */
export const { callModel, onModelFallback } = pageCaller;
