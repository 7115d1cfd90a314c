// The one error value of provider work: a message plus a code the callers branch on.

export class CodedError extends Error {
  readonly code: string;

  constructor(code: string, message: string) {
    super(message);
    this.name = 'CodedError';
    this.code = code;
  }
}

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

/** The text of any thrown value: an error's message, anything else as text. */
export function errorMessage(value: unknown): string {
  if (value instanceof Error) return value.message;
  if (typeof value === 'object' && value !== null && typeof (value as { message?: unknown }).message === 'string') {
    return (value as { message: string }).message;
  }
  return String(value);
}

const CODED_TEXT = /^([A-Z_]+): ([\s\S]*)$/;
const OFFLINE_HINT = /fetch|network|failed to/i;

export function toCodedError(value: unknown): CodedError {
  // Already coded: its message no longer carries the code, so parsing it again would lose it.
  if (value instanceof CodedError) return value;
  const text = errorMessage(value);
  const match = CODED_TEXT.exec(text);
  if (match) return new CodedError(match[1], match[2]);
  if (OFFLINE_HINT.test(text)) return new CodedError('OFFLINE', text);
  return new CodedError('PROVIDER_ERROR', text);
}

export function hasCode(value: unknown, code: string): value is CodedError {
  return value instanceof CodedError && value.code === code;
}
