// The account-server client: calls with their error mapping, the tokens of the
// session, the background session check and the end of a session.

import { errorText } from '../ground/errors';
import { accountApi, noAnswer, type AccountMethod } from './accountApi';
import { readSession, removeSession, saveSession } from './accountStorage';
import { forgetOfflineLogin } from './offlineLogins';
import { AccountError, type AuthResponse, type ServerUser, type SessionCheck, type SessionUser } from './types';

let currentAccess: { server: string; token: string } | null = null;
let refreshing: Promise<string> | null = null;
let pendingSignOut: Promise<void> | null = null;

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

const NOT_JSON = Symbol('not JSON');

function parseBody(body: string): unknown {
  try {
    return JSON.parse(body === '' ? '{}' : body);
  } catch {
    return NOT_JSON;
  }
}

/** The parsed JSON of a 2xx answer; any other outcome is an AccountError. */
export async function accountCall<T = unknown>(base: string, method: AccountMethod, path: string, body?: unknown, bearer?: string): Promise<T> {
  const parsed = await accountAnswer(base, method, path, body, bearer);
  return (parsed === NOT_JSON ? {} : parsed) as T;
}

/**
 * As `accountCall`, but a 2xx answer whose body is not a JSON object (a proxy's or a
 * portal's page) is a failure: for calls whose success the user is told about.
 */
export async function confirmedAccountCall<T = unknown>(base: string, method: AccountMethod, path: string, body?: unknown): Promise<T> {
  const parsed = await accountAnswer(base, method, path, body);
  if (!isRecord(parsed)) {
    throw new AccountError('El servidor de cuentas respondió algo que no es una respuesta de cuentas', 'HTTP', 200);
  }
  return parsed as T;
}

async function accountAnswer(base: string, method: AccountMethod, path: string, body?: unknown, bearer?: string): Promise<unknown> {
  let result;
  try {
    result = await accountApi.request(base, method, path, body, bearer);
  } catch (err) {
    if (noAnswer(err)) {
      throw new AccountError(`No hay conexión con el servidor de cuentas (${base}).`, 'OFFLINE');
    }
    throw new AccountError(errorText(err), 'CLIENT');
  }
  const parsed = parseBody(result.body);
  if (result.status >= 200 && result.status <= 299) return parsed;
  if (isRecord(parsed) && isRecord(parsed.error)) {
    throw new AccountError(String(parsed.error.message ?? ''), String(parsed.error.code ?? ''), result.status);
  }
  throw new AccountError(`El servidor de cuentas respondió ${result.status}`, 'HTTP', result.status);
}

/** Checks that a 2xx sign-in answer has what the session is built from. */
export function readAuth(value: unknown): AuthResponse {
  const user = isRecord(value) ? value.user : undefined;
  if (
    !isRecord(value) ||
    typeof value.accessToken !== 'string' ||
    typeof value.refreshToken !== 'string' ||
    !isRecord(user) ||
    typeof user.email !== 'string'
  ) {
    throw new AccountError('El servidor de cuentas respondió algo que no es una sesión', 'HTTP', 200);
  }
  return value as unknown as AuthResponse;
}

export function userFromServer(server: string, u: ServerUser, method: SessionUser['method']): SessionUser {
  return {
    email: u.email,
    name: u.name,
    ...(u.picture ? { picture: u.picture } : {}),
    method,
    server,
    accountId: u.id,
    hasPassword: u.hasPassword,
  };
}

export async function completeSignIn(server: string, auth: unknown, method: SessionUser['method']): Promise<SessionUser> {
  const answer = readAuth(auth);
  // A sign-out still deleting its token must not delete the one stored here.
  if (pendingSignOut) await pendingSignOut;
  await setTokenOrFail(answer.refreshToken);
  currentAccess = { server, token: answer.accessToken };
  return saveSession(userFromServer(server, answer.user, method));
}

async function setTokenOrFail(token: string): Promise<void> {
  try {
    await accountApi.setToken(token);
  } catch (err) {
    throw new AccountError(errorText(err), 'CLIENT');
  }
}

async function runRefresh(server: string): Promise<string> {
  let token: string | null;
  try {
    token = await accountApi.getToken();
  } catch (err) {
    throw new AccountError(errorText(err), 'CLIENT');
  }
  if (!token) throw new AccountError('No hay una sesión guardada. Iniciá sesión de nuevo.', 'SESSION_INVALID', 401);
  const answer = readAuth(await accountCall(server, 'POST', '/v1/auth/refresh', { refreshToken: token }));
  await setTokenOrFail(answer.refreshToken);
  currentAccess = { server, token: answer.accessToken };
  const session = readSession();
  if (session?.server === server) saveSession({ ...session, ...userFromServer(server, answer.user, session.method) });
  return answer.accessToken;
}

/**
 * A new access token. The server rotates refresh tokens, so two refreshes at once
 * would spend the same one: every caller shares the refresh in flight.
 */
export function refreshSession(server: string): Promise<string> {
  refreshing ??= runRefresh(server).finally(() => {
    refreshing = null;
  });
  return refreshing;
}

/** A call with the session's access token, renewed and retried once when the server answers 401. */
export async function authedCall<T = unknown>(method: AccountMethod, path: string, body?: unknown): Promise<T> {
  const server = readSession()?.server;
  if (!server) throw new AccountError('La sesión actual es un perfil local', 'LOCAL');
  const token = currentAccess?.server === server ? currentAccess.token : await refreshSession(server);
  try {
    return await accountCall<T>(server, method, path, body, token);
  } catch (err) {
    if (!(err instanceof AccountError) || err.status !== 401) throw err;
    return accountCall<T>(server, method, path, body, await refreshSession(server));
  }
}

export async function checkSession(user: SessionUser | null = readSession()): Promise<SessionCheck> {
  if (!user?.server) return 'local';
  if (user.offline) {
    try {
      await accountCall(user.server, 'GET', '/health');
      return 'expired';
    } catch {
      return 'offline';
    }
  }
  try {
    await refreshSession(user.server);
    return 'ok';
  } catch (err) {
    if (err instanceof AccountError && (err.status === 401 || err.code === 'SESSION_INVALID')) {
      forgetOfflineLogin(user.server, user.email);
      return 'expired';
    }
    return 'offline';
  }
}

/** Ends the session at once; the token and the server's sign-out follow in the background. */
export function endSession(): void {
  const server = readSession()?.server;
  removeSession();
  currentAccess = null;
  if (!server) return;
  const cleanup = signOutOnServer(server).finally(() => {
    if (pendingSignOut === cleanup) pendingSignOut = null;
  });
  pendingSignOut = cleanup;
}

// Only the token deletion is waited for by a new sign-in; the server's own sign-out
// may take its full time-out without holding anyone back.
async function signOutOnServer(server: string): Promise<void> {
  let token: string | null;
  try {
    token = await accountApi.getToken();
  } catch {
    token = null;
  }
  await accountApi.deleteToken().catch(() => undefined);
  if (token) void accountCall(server, 'POST', '/v1/auth/logout', { refreshToken: token }).catch(() => undefined);
}

/** Lets tests start from a client without tokens or work in flight. */
export function resetAccountClientForTests(): void {
  currentAccess = null;
  refreshing = null;
  pendingSignOut = null;
}

/** Lets tests wait for the background clean-up of a sign-out. */
export function pendingSignOutForTests(): Promise<void> | null {
  return pendingSignOut;
}
