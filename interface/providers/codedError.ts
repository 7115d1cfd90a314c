// Provider work's errors: the one coded error type, and the provider's own failures.

import { CodedError, errorMessage, parseCodedText } from '../ground/errors';

export { CodedError, errorMessage };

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

const OFFLINE_HINT = /fetch|network|failed to/i;

export function toCodedError(value: unknown): CodedError {
  // Already coded: its message no longer carries the code, so parsing it again would lose it.
  if (value instanceof CodedError) return value;
  const text = errorMessage(value);
  const coded = parseCodedText(text);
  if (coded) return new CodedError(coded.code, coded.message);
  if (OFFLINE_HINT.test(text)) return new CodedError('OFFLINE', text);
  return new CodedError('PROVIDER_ERROR', text);
}

export function hasCode(value: unknown, code: string): value is CodedError {
  return value instanceof CodedError && value.code === code;
}
