// An account server in memory behind the transport facade, for the client's tests.

import { vi } from 'vitest';
import { CodedError } from '../ground/errors';
import { accountApi, type HttpResult } from './accountApi';

export const SERVER = 'https://cuentas.lab.org';

export interface SentRequest {
  base: string;
  method: string;
  path: string;
  body: unknown;
  bearer?: string;
}

type Route = (body: Record<string, unknown>, bearer?: string) => HttpResult | Promise<HttpResult>;

export const json = (status: number, value: unknown): HttpResult => ({ status, body: JSON.stringify(value) });

export const authAnswer = (n: number, user: Record<string, unknown> = {}): HttpResult =>
  json(200, {
    accessToken: `access-${n}`,
    refreshToken: `refresh-${n}`,
    user: { id: 'u_1', email: 'ana@lab.org', name: 'Ana Pérez', picture: '', hasPassword: true, ...user },
  });

export function fakeServer() {
  const routes = new Map<string, Route>();
  const sent: SentRequest[] = [];
  const state = { token: null as string | null, offline: false };
  vi.spyOn(accountApi, 'request').mockImplementation(async (base, method, path, body, bearer) => {
    sent.push({ base, method, path, body, bearer });
    if (state.offline) throw new CodedError('OFFLINE', 'No se pudo conectar con el servidor de cuentas (dns)');
    const route = routes.get(`${method} ${path}`);
    return route ? route((body ?? {}) as Record<string, unknown>, bearer) : { status: 404, body: '' };
  });
  vi.spyOn(accountApi, 'getToken').mockImplementation(async () => state.token);
  vi.spyOn(accountApi, 'setToken').mockImplementation(async (token) => {
    state.token = token;
  });
  vi.spyOn(accountApi, 'deleteToken').mockImplementation(async () => {
    state.token = null;
  });
  return {
    state,
    sent,
    on: (route: string, answer: Route) => routes.set(route, answer),
    paths: () => sent.map((r) => `${r.method} ${r.path}`),
  };
}
