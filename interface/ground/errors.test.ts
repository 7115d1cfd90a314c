import { describe, expect, it } from 'vitest';
import { CodedError, errorText, failureText, interfaceError, wordedFailure } from './errors';

describe('errorText', () => {
  it.each([
    { name: 'a full disk', value: 'DISK_FULL: No space left on device', out: 'No hay espacio en el disco (No space left on device)' },
    { name: 'no permission', value: 'NO_PERMISSION: Permission denied', out: 'No hay permiso para escribir en esa carpeta (Permission denied)' },
    { name: 'a file too large', value: 'FILE_TOO_LARGE: File too large', out: 'El archivo es demasiado grande para ese disco (File too large)' },
    { name: 'a missing folder', value: 'NO_FOLDER: No such file or directory', out: 'La carpeta no existe (No such file or directory)' },
    { name: 'a read-only file', value: 'READ_ONLY: Permission denied', out: 'El archivo es de solo lectura y no se reemplazó (Permission denied)' },
    {
      name: 'a coded error value',
      value: new CodedError('DISK_FULL', 'No space left on device'),
      out: 'No hay espacio en el disco (No space left on device)',
    },
    { name: 'a code it does not word', value: 'TOO_LARGE: El archivo pesa 5 GB', out: 'El archivo pesa 5 GB' },
    { name: 'plain text', value: 'Destino no autorizado', out: 'Destino no autorizado' },
    { name: 'an error', value: new Error('roto'), out: 'roto' },
    { name: "the interface's own error", value: interfaceError('Falta la imagen'), out: 'Falta la imagen' },
  ])('$name', ({ value, out }) => expect(errorText(value)).toBe(out));
});

describe('failureText', () => {
  it.each([
    { name: "the interface's own error", value: interfaceError('Falta la imagen'), out: 'Error: Falta la imagen' },
    { name: 'a fault no layer coded', value: new TypeError('roto'), out: 'Error: roto' },
    {
      name: 'a native failure',
      value: new CodedError('DISK_FULL', 'No space left on device'),
      out: 'No hay espacio en el disco (No space left on device)',
    },
    { name: 'a native text without a code', value: new CodedError('ERROR', 'archivo bloqueado'), out: 'archivo bloqueado' },
    { name: 'a text already worded', value: 'Error: roto', out: 'Error: roto' },
    { name: 'a failed save passed on', value: wordedFailure('Error: roto'), out: 'Error: roto' },
  ])('$name', ({ value, out }) => expect(failureText(value)).toBe(out));
});
