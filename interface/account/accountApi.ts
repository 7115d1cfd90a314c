// The account transport: on the desktop the native relay and credential store, in a
// plain browser (development only) a direct request and an in-memory token.

import { invoke, IS_DESKTOP } from '../ground/channel';
import { CodedError, toCodedError } from '../ground/errors';

export interface HttpResult {
  status: number;
  body: string;
}

export type AccountMethod = 'GET' | 'POST';

/** True when a failed transport call got no answer at all (no connection or time-out). */
export function noAnswer(failure: unknown): boolean {
  const { code } = toCodedError(failure);
  return code === 'OFFLINE' || code === 'TIMEOUT';
}

function nativeCall<T>(command: string, args: Record<string, unknown> = {}): Promise<T> {
  return invoke<T>(command, args);
}

async function browserRequest(base: string, method: AccountMethod, path: string, body: unknown, bearer: string | undefined): Promise<HttpResult> {
  const headers: Record<string, string> = {};
  if (body !== undefined) headers['Content-Type'] = 'application/json';
  if (bearer) headers.Authorization = `Bearer ${bearer}`;
  try {
    const response = await fetch(base.replace(/\/+$/, '') + path, {
      method,
      headers,
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    return { status: response.status, body: await response.text() };
  } catch {
    throw new CodedError('OFFLINE', 'No se pudo conectar con el servidor de cuentas');
  }
}

// The browser build is for development only; its refresh token lives in memory so
// that no secret is written to the page's storage in the clear.
let browserToken: string | null = null;

export const accountApi = {
  request(base: string, method: AccountMethod, path: string, body?: unknown, bearer?: string): Promise<HttpResult> {
    if (!IS_DESKTOP) return browserRequest(base, method, path, body, bearer);
    return nativeCall<HttpResult>('account_request', {
      base,
      method,
      path,
      body: body === undefined ? null : JSON.stringify(body),
      bearer: bearer ?? null,
    });
  },

  async getToken(): Promise<string | null> {
    if (!IS_DESKTOP) return browserToken;
    return nativeCall<string | null>('account_token_get');
  },

  async setToken(token: string): Promise<void> {
    if (!IS_DESKTOP) {
      browserToken = token;
      return;
    }
    await nativeCall('account_token_set', { token });
  },

  async deleteToken(): Promise<void> {
    if (!IS_DESKTOP) {
      browserToken = null;
      return;
    }
    await nativeCall('account_token_delete');
  },
};
