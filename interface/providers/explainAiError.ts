// A provider's or the local model's failure as a Spanish title and explanation, and
// whether the settings can help.

import { LOCAL_MODEL, toCodedError } from './codedError';

export interface AiErrorExplanation {
  title: string;
  body: string;
  settings: boolean;
}

export const UNEXPLAINED_TITLE = 'No se pudo completar la prueba';

export function explainAiError(error: unknown, provider = 'el proveedor'): AiErrorExplanation {
  const coded = toCodedError(error);
  if (coded.code === LOCAL_MODEL) return { title: 'Modelo local no disponible', body: coded.message, settings: true };
  const p = provider;
  switch (coded.code) {
    case 'NO_KEY':
      return { title: 'Falta la API key', body: `Cargá la clave de ${p} en Configuración para usar la IA.`, settings: true };
    case 'INVALID_KEY':
      return { title: 'La API key no es válida', body: `${p} rechazó la clave. Revisala en Configuración. (${coded.message})`, settings: true };
    case 'OFFLINE':
      return { title: 'Sin conexión', body: 'No se pudo contactar al proveedor. Revisá tu conexión a internet y volvé a intentar.', settings: false };
    case 'RATE_LIMIT':
      return {
        title: 'Límite de uso alcanzado',
        body: `${p} está limitando las peticiones o se agotó la cuota. La app ya reintentó varias veces. Esperá unos minutos o revisá tu plan.`,
        settings: false,
      };
    case 'PROVIDER_DOWN':
      return { title: 'El proveedor no responde', body: `${p} tuvo un error interno. Probá de nuevo en un rato.`, settings: false };
    case 'MODEL_NOT_FOUND':
      return {
        title: 'El modelo no existe',
        body: `${p} ya no ofrece ese modelo. Elegí otro en Configuración con «Probar conexión». (${coded.message})`,
        settings: true,
      };
    case 'BAD_RESPONSE':
      return {
        title: 'Respuesta inesperada',
        body: 'El modelo no devolvió detecciones en el formato esperado. Probá de nuevo o con otro modelo.',
        settings: false,
      };
    default:
      return { title: UNEXPLAINED_TITLE, body: coded.message, settings: false };
  }
}
