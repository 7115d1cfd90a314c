// The one error type from the channel up, and the one place that words it for the user.
// A failure becomes a `CodedError` where it is first seen (the channel turns every
// native failure into one; `toCodedError` turns anything else); screens show
// `errorText(err)`, which puts a known code in Spanish and keeps the system's own
// text as detail.

/** The code of a failure that came without one: a native text with no code, a fault of the page. */
export const UNCODED = 'ERROR';

/** The code of a failure the page raises itself: a check or a refusal of its own, worded in Spanish. */
export const INTERFACE = 'INTERFACE';

export class CodedError extends Error {
  readonly code: string;
  /** The lower layer's own text behind the message (a browser's fetch error), or empty. */
  readonly detail: string;

  constructor(code: string, message: string, detail = '', options?: ErrorOptions) {
    super(message, options);
    this.name = 'CodedError';
    this.code = code;
    this.detail = detail;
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

/** The code and text of a native failure ("DISK_FULL: No space left on device"), or null. */
export function parseCodedText(text: string): { code: string; message: string } | null {
  const match = CODED_TEXT.exec(text);
  return match ? { code: match[1], message: match[2] } : null;
}

/**
 * Any thrown value as a `CodedError`. A coded error stays as it is; a text or error whose
 * message begins "CODE: " takes that code; anything else takes `fallback`, and so does
 * a coded error that carries no code of its own.
 */
export function toCodedError(value: unknown, fallback: string = UNCODED): CodedError {
  if (value instanceof CodedError) {
    return value.code === UNCODED && fallback !== UNCODED ? new CodedError(fallback, value.message, value.detail) : value;
  }
  const text = errorMessage(value);
  const coded = parseCodedText(text);
  return coded ? new CodedError(coded.code, coded.message) : new CodedError(fallback, text);
}

/** A failure the page raises itself; a toast reports it as "Error: " and its message (`failureText`). */
export function interfaceError(message: string, cause?: unknown): CodedError {
  return new CodedError(INTERFACE, message, '', cause === undefined ? undefined : { cause });
}

/** A failure already worded for the user (the text of a failed save), passed on as it reads. */
export function wordedFailure(text: string): CodedError {
  return new CodedError(UNCODED, text);
}

export function hasCode(value: unknown, code: string): value is CodedError {
  return value instanceof CodedError && value.code === code;
}

// Failures a user can do something about, in their words; the system's text follows.
const WORDING: Record<string, string> = {
  DISK_FULL: 'No hay espacio en el disco',
  NO_PERMISSION: 'No hay permiso para escribir en esa carpeta',
  FILE_TOO_LARGE: 'El archivo es demasiado grande para ese disco',
  NO_FOLDER: 'La carpeta no existe',
  READ_ONLY: 'El archivo es de solo lectura y no se reemplazó',
};

/**
 * What the user reads about a failure: Spanish for a known code with the system's text
 * after it ("No hay espacio en el disco (No space left on device)"); otherwise the
 * failure's own message, its detail after it.
 */
export function errorText(value: unknown): string {
  const err = toCodedError(value);
  const worded = WORDING[err.code];
  if (worded) return err.message ? `${worded} (${err.message})` : worded;
  return err.detail ? `${err.message} (${err.detail})` : err.message;
}

/**
 * A failure as a toast reports it: one raised inside the interface (code `INTERFACE`, or
 * an `Error` that no layer coded) as "Error: " and its message, so it reads apart from
 * the system's failures; any other as `errorText` words it.
 */
export function failureText(value: unknown): string {
  const raisedHere = value instanceof CodedError ? value.code === INTERFACE : value instanceof Error;
  return raisedHere ? `Error: ${errorMessage(value)}` : errorText(value);
}
