// The providers module: everything the rest of the interface needs to ask an AI provider.

export { getProvider, modelDisplayName, PROVIDER_IDS, PROVIDERS, userInitials } from './catalog';
export type { ProviderId, ProviderInfo } from './catalog';
export { CodedError, ProviderTimeoutError, toCodedError, TruncatedResponseError } from './codedError';
export { checkPdfSizes } from './forms';
export { keysApi } from './keysApi';
export type { KeyStatus } from './keysSlice';
export { listModels } from './listing';
export { callModel, onModelFallback, withTimeoutDetection } from './modelFallback';
export type { ModelFallbackListener } from './modelFallback';
export { pickFallbackModel } from './pickFallback';
export { costUsd, formatUsd, lookupPrice, REFERENCE_PRICES } from './prices';
export type { ModelPrice } from './prices';
export { providerRequest } from './relay';
export { requestProvider } from './requestProvider';
export { estimateImageTokens } from './tokens';
export type { ModelAnswer, ModelPart, RequestOptions, TokenUsage } from './types';
