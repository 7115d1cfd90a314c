// The one error type from the channel up, and the one place that words it for the user.
// A failure becomes a `CodedError` where it is first seen; screens show `errorText(err)`,
// which puts a known code in Spanish and keeps the system's own text as detail.

export class CodedError extends Error {
  readonly code: string;

  constructor(code: string, message: string) {
    super(message);
    this.name = 'CodedError';
    this.code = code;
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

// Failed writes of the native side: what a user can do something about.
const WRITE_FAILURES: Record<string, string> = {
  DISK_FULL: 'No hay espacio en el disco',
  NO_PERMISSION: 'No hay permiso para escribir en esa carpeta',
  FILE_TOO_LARGE: 'El archivo es demasiado grande para ese disco',
  NO_FOLDER: 'La carpeta no existe',
};

/** What the user reads about a failure: Spanish for a known code, with the system's text after it. */
export function errorText(value: unknown): string {
  const coded = value instanceof CodedError ? { code: value.code, message: value.message } : parseCodedText(errorMessage(value));
  const worded = coded ? WRITE_FAILURES[coded.code] : undefined;
  if (coded && worded) return coded.message ? `${worded} (${coded.message})` : worded;
  return errorMessage(value);
}
