// Sign-up, sign-in and passwords, against the account server when one is chosen and
// against the local profiles of this computer otherwise.

import { errorText } from '../ground/errors';
import { accountApi, noAnswer } from './accountApi';
import {
  getAccountServer,
  isValidEmail,
  MIN_PASSWORD_LENGTH,
  normalizeEmail,
  normalizeServerAddress,
  readProfiles,
  readSession,
  saveSession,
  writeProfiles,
} from './accountStorage';
import { googleSignIn } from './google';
import { forgetOfflineLogin, offlineSignIn, rememberOfflineLogin, WRONG_CREDENTIALS } from './offlineLogins';
import { matchesHash, newPasswordHash } from './passwordHash';
import { accountCall, authedCall, completeSignIn, confirmedAccountCall } from './serverSession';
import { AccountError, type SessionUser } from './types';

const invalid = (message: string) => new AccountError(message, 'INPUT');
const tooShort = () => invalid(`La contraseña debe tener al menos ${MIN_PASSWORD_LENGTH} caracteres`);

export async function signUp(name: string, email: string, password: string): Promise<SessionUser> {
  const e = normalizeEmail(email);
  if (!isValidEmail(e)) throw invalid('Ingresá un email válido');
  if (password.length < MIN_PASSWORD_LENGTH) throw tooShort();
  const server = getAccountServer();
  if (server) {
    const answer = await accountCall(server, 'POST', '/v1/auth/register', { name: name.trim(), email: e, password });
    const user = await completeSignIn(server, answer, 'password');
    await rememberOfflineLogin(user, password);
    return user;
  }
  const profiles = readProfiles();
  if (profiles[e]) throw invalid('Ya existe un perfil con ese email en este equipo');
  const profileName = name.trim() || e.split('@')[0];
  writeProfiles({ ...profiles, [e]: { name: profileName, ...(await newPasswordHash(password)) } });
  return saveSession({ email: e, name: profileName, method: 'password' });
}

export async function signIn(email: string, password: string): Promise<SessionUser> {
  const e = normalizeEmail(email);
  const server = getAccountServer();
  if (server) {
    let answer: unknown;
    try {
      answer = await accountCall(server, 'POST', '/v1/auth/login', { email: e, password });
    } catch (err) {
      if (err instanceof AccountError && err.code === 'OFFLINE') {
        const user = await offlineSignIn(server, e, password);
        if (user) return user;
        throw new AccountError(`${err.message} La primera vez en este equipo hace falta internet para entrar.`, 'OFFLINE');
      }
      if (err instanceof AccountError && err.status === 401) forgetOfflineLogin(server, e);
      throw err;
    }
    const user = await completeSignIn(server, answer, 'password');
    await rememberOfflineLogin(user, password);
    return user;
  }
  const profile = readProfiles()[e];
  if (!profile || !(await matchesHash(password, profile))) throw new AccountError(WRONG_CREDENTIALS, 'CREDENTIALS', 401);
  return saveSession({ email: e, name: profile.name, method: 'password' });
}

export async function signInWithGoogle(): Promise<SessionUser> {
  const r = await googleSignIn();
  const server = getAccountServer();
  if (server) {
    if (!r.id_token) throw invalid('Google no devolvió un ID token para validar en el servidor');
    const answer = await accountCall(server, 'POST', '/v1/auth/google', { idToken: r.id_token });
    return completeSignIn(server, answer, 'google');
  }
  return saveSession({ email: r.email, name: r.name || r.email, picture: r.picture, method: 'google' });
}

/** Local profiles protect nothing, so a new password needs no old one. */
export async function resetLocalPassword(email: string, password: string): Promise<void> {
  const e = normalizeEmail(email);
  const profiles = readProfiles();
  const profile = profiles[e];
  if (!profile) throw invalid('No hay un perfil con ese email en este equipo');
  if (password.length < MIN_PASSWORD_LENGTH) throw tooShort();
  writeProfiles({ ...profiles, [e]: { ...profile, ...(await newPasswordHash(password)) } });
}

export async function requestPasswordReset(email: string): Promise<string> {
  const server = getAccountServer();
  if (!server) throw invalid('Sin servidor de cuentas la contraseña se restablece en este equipo');
  const answer = await confirmedAccountCall<{ message?: unknown }>(server, 'POST', '/v1/auth/password/forgot', {
    email: normalizeEmail(email),
  });
  return typeof answer?.message === 'string' && answer.message
    ? answer.message
    : 'Si hay una cuenta con ese email, te enviamos un enlace para restablecer la contraseña.';
}

export async function changePassword(current: string, next: string): Promise<void> {
  const session = readSession();
  if (!session) throw invalid('No hay una sesión iniciada');
  if (next.length < MIN_PASSWORD_LENGTH) {
    throw invalid(`La contraseña nueva debe tener al menos ${MIN_PASSWORD_LENGTH} caracteres`);
  }
  if (session.server) {
    // A server account made through Google sets its first password without a current one.
    const body = current ? { currentPassword: current, newPassword: next } : { newPassword: next };
    const answer = await authedCall('POST', '/v1/me/password', body);
    const user = await completeSignIn(session.server, answer, session.method);
    await rememberOfflineLogin(user, next);
    return;
  }
  const profiles = readProfiles();
  const profile = profiles[session.email];
  if (!profile) throw invalid('Este perfil entra con Google y no tiene contraseña local');
  if (!(await matchesHash(current, profile))) throw invalid('La contraseña actual no es correcta');
  writeProfiles({ ...profiles, [session.email]: { ...profile, ...(await newPasswordHash(next)) } });
}

const LOCAL_HTTP = /^http:\/\/(localhost|127\.0\.0\.1)(:|\/|$)/;

/** Answers only when the address serves the account server's health check. */
export async function checkAccountServer(address: string): Promise<void> {
  const t = normalizeServerAddress(address);
  if (!t.startsWith('https://') && !LOCAL_HTTP.test(t)) throw invalid('La dirección tiene que empezar con https://');
  let result;
  try {
    result = await accountApi.request(t, 'GET', '/health');
  } catch (err) {
    throw new AccountError(errorText(err), noAnswer(err) ? 'OFFLINE' : 'CLIENT');
  }
  let parsed: unknown;
  try {
    parsed = JSON.parse(result.body);
  } catch {
    parsed = null;
  }
  const ok = typeof parsed === 'object' && parsed !== null && (parsed as { ok?: unknown }).ok === true;
  if (result.status !== 200 || !ok) {
    throw new AccountError('Esa dirección no responde como servidor de cuentas de Vireta', 'HTTP', result.status);
  }
}
