import { describe, expect, it } from 'vitest';
import { CodedError } from './codedError';
import { explainAiError } from './explainAiError';

describe('explainAiError', () => {
  it.each([
    {
      error: new CodedError('NO_KEY', 'x'),
      title: 'Falta la API key',
      body: 'Cargá la clave de Google Gemini en Configuración para usar la IA.',
      settings: true,
    },
    {
      error: new CodedError('INVALID_KEY', 'API key not valid'),
      title: 'La API key no es válida',
      body: 'Google Gemini rechazó la clave. Revisala en Configuración. (API key not valid)',
      settings: true,
    },
    { error: new CodedError('OFFLINE', 'x'), title: 'Sin conexión', settings: false },
    { error: new CodedError('MODEL_NOT_FOUND', 'gone'), title: 'El modelo no existe', settings: true },
    { error: new CodedError('BAD_RESPONSE', 'x'), title: 'Respuesta inesperada', settings: false },
    { error: new CodedError('TIMEOUT', 'tardó'), title: 'No se pudo completar la prueba', body: 'tardó', settings: false },
    { error: new Error('«a.pdf» supera los 30 MB'), title: 'No se pudo completar la prueba', body: '«a.pdf» supera los 30 MB', settings: false },
    { error: new CodedError('LOCAL_MODEL', 'Falta Python'), title: 'Modelo local no disponible', body: 'Falta Python', settings: true },
  ])('$title', ({ error, title, body, settings }) => {
    const e = explainAiError(error, 'Google Gemini');
    expect(e.title).toBe(title);
    if (body) expect(e.body).toBe(body);
    expect(e.settings).toBe(settings);
  });

  it('names "el proveedor" without a provider name', () => {
    expect(explainAiError(new CodedError('PROVIDER_DOWN', 'x')).body).toBe('el proveedor tuvo un error interno. Probá de nuevo en un rato.');
  });
});
