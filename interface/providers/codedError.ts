// Provider work's errors: the one coded error type, and the provider's own failures.

import { CodedError, errorMessage, errorText, hasCode, toCodedError as coded } from '../ground/errors';

export { CodedError, errorMessage, errorText, hasCode };

/** The code of a failure that stops a whole run because the local model cannot work here. */
export const LOCAL_MODEL = 'LOCAL_MODEL';

export class TruncatedResponseError extends CodedError {
  constructor() {
    super('BAD_RESPONSE', 'La respuesta del modelo se cortó por superar el máximo de tokens de salida.');
    this.name = 'TruncatedResponseError';
  }
}

export class ProviderTimeoutError extends CodedError {
  constructor() {
    super('PROVIDER_ERROR', 'El proveedor tardó demasiado en responder y se cortó la espera (timeout).');
    this.name = 'ProviderTimeoutError';
  }
}

/**
 * A provider request's failure as a `CodedError`: the code it carries, or PROVIDER_ERROR.
 * A lost connection is OFFLINE only because the layer that saw it said so (the native
 * relay, the channel, the direct request): words in a message decide nothing.
 */
export function toCodedError(value: unknown): CodedError {
  return coded(value, 'PROVIDER_ERROR');
}
