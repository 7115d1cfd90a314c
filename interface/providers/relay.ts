// The only road to the providers. In the desktop shell the native relay adds the
// stored key, retries and the time-out; the browser development build has no
// native side and sends the same request straight from the page.

import { invoke, IS_DESKTOP } from '../ground/channel';
import type { ProviderId } from './catalog';
import { CodedError, errorMessage, toCodedError } from './codedError';
import { refuseDeepJson } from './jsonDepth';
import { readDevKey } from './keysApi';
import type { HttpMethod } from './types';

export const PROVIDER_BASE_URLS: Record<ProviderId, string> = {
  gemini: 'https://generativelanguage.googleapis.com',
  openai: 'https://api.openai.com',
  anthropic: 'https://api.anthropic.com',
};

export const ANTHROPIC_VERSION = '2023-06-01';

const NO_KEY = 'No hay API key cargada para este proveedor';
const BAD_KEY = 'La API key contiene caracteres no permitidos';
const NO_CONNECTION = 'No hay conexión con el proveedor';

export function isOffline(): boolean {
  return typeof navigator !== 'undefined' && navigator.onLine === false;
}

export function statusCode(status: number): string {
  if (status === 401 || status === 403) return 'INVALID_KEY';
  if (status === 404) return 'MODEL_NOT_FOUND';
  if (status === 429) return 'RATE_LIMIT';
  if (status >= 500) return 'PROVIDER_DOWN';
  return 'PROVIDER_ERROR';
}

export function authHeaders(provider: ProviderId, key: string): Record<string, string> {
  switch (provider) {
    case 'gemini':
      return { 'x-goog-api-key': key };
    case 'openai':
      return { authorization: `Bearer ${key}` };
    case 'anthropic':
      return {
        'x-api-key': key,
        'anthropic-version': ANTHROPIC_VERSION,
        'anthropic-dangerous-direct-browser-access': 'true',
      };
  }
}

async function directRequest(
  provider: ProviderId,
  method: HttpMethod,
  path: string,
  body: unknown,
  keyOverride: string | undefined,
): Promise<unknown> {
  const key = keyOverride?.trim() || readDevKey(provider);
  if (!key) throw new CodedError('NO_KEY', NO_KEY);
  // Same rule as the native relay: a header value outside visible ASCII is never built.
  if (!/^[\x21-\x7e]+$/.test(key)) throw new CodedError('INVALID_KEY', BAD_KEY);
  let response: Response;
  try {
    response = await fetch(PROVIDER_BASE_URLS[provider] + path, {
      method,
      headers: { 'content-type': 'application/json', ...authHeaders(provider, key) },
      body: body === undefined || body === null ? undefined : JSON.stringify(body),
      redirect: 'error',
    });
  } catch (err) {
    // fetch rejects only when no answer came, as the native relay's OFFLINE.
    throw new CodedError('OFFLINE', NO_CONNECTION, errorMessage(err));
  }
  const text = await response.text();
  refuseDeepJson(text);
  let answer: unknown;
  try {
    answer = JSON.parse(text);
  } catch {
    answer = {};
  }
  if (response.ok) return answer;
  const error = (answer as { error?: { message?: unknown } } | null)?.error;
  const message = typeof error?.message === 'string' ? firstChars(error.message, MESSAGE_CHARS) : response.statusText;
  throw new CodedError(statusCode(response.status), message);
}

// A provider's message is stored with every image it fails: cut as the native relay cuts it.
const MESSAGE_CHARS = 300;

/** The first `n` characters (code points) of `text`, without walking past them. */
function firstChars(text: string, n: number): string {
  let end = 0;
  for (let count = 0; end < text.length && count < n; count += 1) end += (text.codePointAt(end) ?? 0) > 0xffff ? 2 : 1;
  return text.slice(0, end);
}

/**
 * Told when a call with the stored key of a provider is sent; the function it returns is
 * called when the provider answers that call. The key may be replaced or removed while
 * the call is under way, so the listener notes at sending which key the answer speaks for.
 */
export type StoredKeyListener = (provider: ProviderId) => () => void;

let storedKeyListener: StoredKeyListener | null = null;

/** Sets the one listener told when a stored key was accepted; it replaces any earlier one. */
export function onStoredKeyAccepted(listener: StoredKeyListener | null): void {
  storedKeyListener = listener;
}

/** Resolves with the provider's JSON answer or rejects with a `CodedError`. */
export async function providerRequest(
  provider: ProviderId,
  method: HttpMethod,
  path: string,
  body?: unknown,
  keyOverride?: string,
): Promise<unknown> {
  if (isOffline()) throw new CodedError('OFFLINE', 'Sin conexión a internet');
  const accepted = keyOverride?.trim() ? undefined : storedKeyListener?.(provider);
  let answer: unknown;
  try {
    answer = IS_DESKTOP
      ? await invoke('provider_request', {
          provider,
          method,
          path,
          body: body ?? null,
          keyOverride: keyOverride ?? null,
        })
      : await directRequest(provider, method, path, body, keyOverride);
  } catch (err) {
    throw toCodedError(err);
  }
  // An answer is the provider's word that the key is good, whatever an earlier test said.
  accepted?.();
  return answer;
}
