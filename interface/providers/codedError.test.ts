import { describe, expect, it } from 'vitest';
import { CodedError, toCodedError } from './codedError';

describe('toCodedError', () => {
  it.each([
    {
      name: 'relay time-out text',
      value: 'TIMEOUT: El proveedor tardó más de 180 s en responder',
      code: 'TIMEOUT',
      message: 'El proveedor tardó más de 180 s en responder',
    },
    { name: 'code split at the first ": "', value: 'INVALID_KEY: a: b', code: 'INVALID_KEY', message: 'a: b' },
    { name: 'message across lines', value: 'PROVIDER_DOWN: uno\ndos', code: 'PROVIDER_DOWN', message: 'uno\ndos' },
    { name: 'empty message', value: 'PROVIDER_ERROR: ', code: 'PROVIDER_ERROR', message: '' },
    { name: 'Error object', value: new Error('RATE_LIMIT: despacio'), code: 'RATE_LIMIT', message: 'despacio' },
    { name: 'lower-case prefix is no code', value: 'Timeout: x', code: 'PROVIDER_ERROR', message: 'Timeout: x' },
    { name: 'digits are no code', value: 'E404: x', code: 'PROVIDER_ERROR', message: 'E404: x' },
    { name: 'no blank after the colon', value: 'NO_KEY:x', code: 'PROVIDER_ERROR', message: 'NO_KEY:x' },
    { name: 'plain relay text', value: 'Ruta inválida', code: 'PROVIDER_ERROR', message: 'Ruta inválida' },
    {
      name: 'unknown provider text',
      value: 'Proveedor desconocido: x',
      code: 'PROVIDER_ERROR',
      message: 'Proveedor desconocido: x',
    },
    // Offline is the code of the layer that lost the connection, never guessed from words.
    { name: '"Failed to" is no code', value: new TypeError('failed to fetch'), code: 'PROVIDER_ERROR', message: 'failed to fetch' },
    { name: 'network is no code', value: 'NetworkError when attempting', code: 'PROVIDER_ERROR', message: 'NetworkError when attempting' },
    {
      name: 'a coded offline text',
      value: 'OFFLINE: No hay conexión con el proveedor',
      code: 'OFFLINE',
      message: 'No hay conexión con el proveedor',
    },
    { name: "the channel's uncoded failure", value: new CodedError('ERROR', 'Ruta inválida'), code: 'PROVIDER_ERROR', message: 'Ruta inválida' },
    { name: 'not an error', value: 42, code: 'PROVIDER_ERROR', message: '42' },
  ])('$name', ({ value, code, message }) => {
    const err = toCodedError(value);
    expect(err).toBeInstanceOf(CodedError);
    expect(err).toBeInstanceOf(Error);
    expect({ code: err.code, message: err.message }).toEqual({ code, message });
  });

  it('keeps a CodedError as it is, code included', () => {
    const original = new CodedError('NO_KEY', 'sin clave');
    expect(toCodedError(original)).toBe(original);
  });
});
