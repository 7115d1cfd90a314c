// Offline logins: a salted hash of a server account's last password, so that the
// account can still enter on this computer while its server cannot be reached.

import { normalizeEmail, normalizeServerAddress, readOfflineLogins, saveSession, writeOfflineLogins } from './accountStorage';
import { matchesHash, newPasswordHash } from './passwordHash';
import { AccountError, type SessionUser } from './types';

export const WRONG_CREDENTIALS = 'Email o contraseña incorrectos';

export function offlineLoginKey(server: string, email: string): string {
  return `${normalizeServerAddress(server)}|${normalizeEmail(email)}`;
}

export async function rememberOfflineLogin(user: SessionUser, password: string): Promise<void> {
  if (!user.server) return;
  try {
    const { offline: _offline, ...stored } = user;
    const entry = { user: stored, ...(await newPasswordHash(password)), at: Date.now() };
    writeOfflineLogins({ ...readOfflineLogins(), [offlineLoginKey(user.server, user.email)]: entry });
  } catch {
    // Only a convenience for later offline starts: the online sign-in stands without it.
  }
}

export function forgetOfflineLogin(server: string, email: string): void {
  try {
    const logins = readOfflineLogins();
    const key = offlineLoginKey(server, email);
    if (!(key in logins)) return;
    delete logins[key];
    writeOfflineLogins(logins);
  } catch {
    // A storage that cannot be written keeps the entry; the next online answer decides again.
  }
}

/** The session opened from an offline login, or null when this computer holds none. */
export async function offlineSignIn(server: string, email: string, password: string): Promise<SessionUser | null> {
  const entry = readOfflineLogins()[offlineLoginKey(server, email)];
  if (!entry || typeof entry !== 'object' || typeof entry.user !== 'object' || entry.user === null) return null;
  if (!(await matchesHash(password, entry))) throw new AccountError(WRONG_CREDENTIALS, 'CREDENTIALS', 401);
  return saveSession({ ...entry.user, offline: true });
}
