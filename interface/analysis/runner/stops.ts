// How a run judges failures and money: which errors stop the whole run, which fail one
// image, and when the spending cap is reached.

import type { Analysis, ModelPrice, TokenUsage } from '../../projects/types';
import { processLost, RESTARTED, serveRefusal, UNREACHABLE } from '../../ground/channel';
import { INTERFACE, UNCODED } from '../../ground/errors';
import type { DetectionIO } from '../../detection/context';
import { GONE_TEXT } from '../../projects/autosave';
import { GONE } from '../../projects/storageApi';
import { CodedError, ProviderTimeoutError } from '../../providers/codedError';
import { costUsd, formatUsd, lookupPrice } from '../../providers/prices';

export interface StopReason {
  code: string;
  message: string;
}

// RESTARTED: serve mode refuses this tab's every call, so every picture would meet it.
export const STOP_CODES: readonly string[] = ['NO_KEY', 'INVALID_KEY', 'OFFLINE', 'RATE_LIMIT', 'MODEL_NOT_FOUND', RESTARTED];

export const STOP_CODE_TEXT: Readonly<Record<string, string>> = {
  RATE_LIMIT: 'El proveedor sigue limitando las peticiones después de varios reintentos (o se agotó la cuota diaria). Esperá unos minutos y reanudá.',
  MODEL_NOT_FOUND: 'El modelo elegido ya no existe y no se encontró uno equivalente. Elegí otro en Configuración → Probar conexión.',
};

export const TIMEOUT_IMAGE_MESSAGE =
  'La IA tardó demasiado en responder y se cortó la espera. Reintentá esta imagen; si tiene muchas células, usá mosaicos más chicos.';

const TIMEOUT_WORDS = /time[d]? ?out|tiempo de espera|deadline/i;

/**
 * A provider that took too long. Only errors of the provider layer count: a Cellpose or
 * file failure whose text happens to mention a time-out is that image's own failure.
 */
export function isTimeoutError(err: unknown): boolean {
  if (!isProvidersFailure(err)) return false;
  if (err instanceof ProviderTimeoutError || err.code === 'TIMEOUT') return true;
  return TIMEOUT_WORDS.test(err.message);
}

/** The provider layer codes every failure it passes on; an uncoded one (Cellpose, files) or the page's own is no provider's. */
function isProvidersFailure(err: unknown): err is CodedError {
  return err instanceof CodedError && err.code !== UNCODED && err.code !== INTERFACE;
}

export const PROJECT_GONE_STOP: StopReason = {
  code: GONE,
  message: `${GONE_TEXT}: no se puede leer ninguna de sus imágenes. Cuando vuelva a estar en su lugar, tocá «Reanudar».`,
};

/**
 * The stop of a failure that every picture would meet because the project's folder (or the
 * projects folder) is gone; none for a provider's failure, or while the project is there (one
 * missing picture file fails only its image), or when that cannot be told.
 */
export async function projectGoneStop(io: Pick<DetectionIO, 'projectGone'>, failure?: unknown): Promise<StopReason | undefined> {
  if (isProvidersFailure(failure) || !io.projectGone) return undefined;
  try {
    return (await io.projectGone()) ? PROJECT_GONE_STOP : undefined;
  } catch {
    return undefined;
  }
}

export function stopReasonFor(err: CodedError): StopReason | undefined {
  if (!STOP_CODES.includes(err.code)) return undefined;
  const text = STOP_CODE_TEXT[err.code];
  return { code: err.code, message: text ? `${text} (${err.message})` : err.message };
}

/** The stop of a run whose process cannot be reached or refuses this tab; none while it answers. */
export function processStop(): StopReason | undefined {
  const lost = processLost();
  if (lost === 'refused') return { code: RESTARTED, message: serveRefusal() ?? '' };
  if (lost === 'unreachable') return { code: 'OFFLINE', message: UNREACHABLE };
  return undefined;
}

/** A cap the run cannot keep, said before it runs and while it may still spend. */
export const NO_PRICE_FOR_CAP = (model: string) =>
  `No se conoce el precio de ${model}: el tope de gasto no se puede aplicar y el análisis no se va a pausar. Cargá el precio en Configuración.`;

/** Whether the analysis has a spending cap that no known price lets the run enforce. */
export function capUnenforceable(
  analysis: Pick<Analysis, 'costCapUsd' | 'price' | 'model'>,
  mode: string,
  prices: Readonly<Record<string, ModelPrice>>,
  fallbackModel?: string,
): boolean {
  return analysis.costCapUsd !== undefined && mode !== 'local' && !analysisPrice(analysis, prices, fallbackModel);
}

/** The price spent amounts are counted with: the analysis's own, else its model's current one. */
export function analysisPrice(
  analysis: Pick<Analysis, 'price' | 'model'>,
  prices: Readonly<Record<string, ModelPrice>>,
  fallbackModel?: string,
): ModelPrice | undefined {
  return analysis.price ?? lookupPrice(analysis.model ?? fallbackModel, prices);
}

/** US$ spent: none when no price is known. Local analyses cost nothing. */
export function spentUsd(
  analysis: Pick<Analysis, 'mode' | 'usage' | 'price' | 'model' | 'spentUsd'>,
  prices: Readonly<Record<string, ModelPrice>>,
  fallbackModel?: string,
): number | undefined {
  if (analysis.mode === 'local') return 0;
  if (analysis.spentUsd !== undefined) return analysis.spentUsd;
  return costUsd(analysis.usage, analysisPrice(analysis, prices, fallbackModel));
}

/** Whole cents, from a dollar amount typed or stored; rounding errors of binary fractions gone. */
export function toCents(usd: number): number {
  return Math.round(usd * 100);
}

// Spent money is compared in micro-dollars against whole cents, so 0.75 spent reaches a
// 0.75 cap however the sum was accumulated.
const MICRO_PER_CENT = 10000;

export function capReached(
  analysis: Pick<Analysis, 'mode' | 'usage' | 'price' | 'model' | 'spentUsd' | 'costCapUsd'>,
  prices: Readonly<Record<string, ModelPrice>>,
): boolean {
  if (analysis.costCapUsd === undefined || analysis.mode === 'local') return false;
  const spent = spentUsd(analysis, prices);
  if (spent === undefined) return false;
  return Math.round(spent * 1e6) >= toCents(analysis.costCapUsd) * MICRO_PER_CENT;
}

export function capStop(cap: number): StopReason {
  return { code: 'COST_CAP', message: `Se alcanzó el tope de gasto de ${formatUsd(cap)}. Subí el tope para seguir.` };
}

/**
 * One answered call added to an analysis: usage, the model that answered, the price (a
 * substitute's when it answered) and the money, summed call by call so a price change
 * never re-prices earlier calls.
 */
export function withCallUsage(
  analysis: Analysis,
  usage: TokenUsage,
  info: { model: string; version?: string },
  prices: Readonly<Record<string, ModelPrice>>,
): Analysis {
  const before = analysis.usage ?? { calls: 0, inputTokens: 0, outputTokens: 0 };
  const answered = info.version ?? info.model;
  const models = analysis.modelsUsed ?? [];
  const substitute = analysis.model !== undefined && info.model !== analysis.model;
  const price = (substitute ? lookupPrice(info.model, prices) : undefined) ?? analysisPrice(analysis, prices);
  const next: Analysis = {
    ...analysis,
    usage: {
      calls: before.calls + usage.calls,
      inputTokens: before.inputTokens + usage.inputTokens,
      outputTokens: before.outputTokens + usage.outputTokens,
    },
    modelsUsed: models.includes(answered) ? models : [...models, answered],
  };
  if (substitute && price) next.price = price;
  const earlier = analysis.spentUsd ?? costUsd(before, analysisPrice(analysis, prices)) ?? (before.calls === 0 ? 0 : undefined);
  const cost = costUsd(usage, price);
  if (earlier !== undefined && cost !== undefined) next.spentUsd = earlier + cost;
  else delete next.spentUsd;
  return next;
}
