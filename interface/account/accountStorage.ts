// The account keys of the web view's local storage and the normalisation rules that
// decide under which e-mail and server address things are kept.

import type { LocalProfile, OfflineLogin, SessionUser } from './types';

export const SESSION_KEY = 'vireta.session';
export const ACCOUNTS_KEY = 'vireta.accounts';
export const OFFLINE_LOGINS_KEY = 'vireta.offlineLogins';
export const ACCOUNT_SERVER_KEY = 'vireta.accountServer';

// No account server is run for this product yet. A made-up address would send users'
// passwords to whoever holds that domain, so until a real one is set here a fresh
// install keeps local profiles; a laboratory server can still be chosen on screen.
export const DEFAULT_ACCOUNT_SERVER = '';

export const MIN_PASSWORD_LENGTH = 8;

const EMAIL_PATTERN = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;

export function normalizeEmail(email: string): string {
  return email.trim().toLowerCase();
}

export function normalizeServerAddress(address: string): string {
  return address.trim().replace(/\/+$/, '');
}

export function isValidEmail(email: string): boolean {
  return EMAIL_PATTERN.test(email.trim());
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function readObject(key: string): Record<string, unknown> | null {
  try {
    const value: unknown = JSON.parse(localStorage.getItem(key) ?? 'null');
    return isRecord(value) ? value : null;
  } catch {
    return null;
  }
}

export function readSession(): SessionUser | null {
  const value = readObject(SESSION_KEY);
  if (!value || typeof value.email !== 'string' || typeof value.name !== 'string') return null;
  return value as unknown as SessionUser;
}

export function saveSession(user: SessionUser): SessionUser {
  localStorage.setItem(SESSION_KEY, JSON.stringify(user));
  return user;
}

export function removeSession(): void {
  try {
    localStorage.removeItem(SESSION_KEY);
  } catch {
    // Signing out must always succeed; a storage that refuses is left as it is.
  }
}

export function readProfiles(): Record<string, LocalProfile> {
  return (readObject(ACCOUNTS_KEY) ?? {}) as Record<string, LocalProfile>;
}

export function writeProfiles(profiles: Record<string, LocalProfile>): void {
  localStorage.setItem(ACCOUNTS_KEY, JSON.stringify(profiles));
}

export function readOfflineLogins(): Record<string, OfflineLogin> {
  return (readObject(OFFLINE_LOGINS_KEY) ?? {}) as Record<string, OfflineLogin>;
}

export function writeOfflineLogins(logins: Record<string, OfflineLogin>): void {
  localStorage.setItem(OFFLINE_LOGINS_KEY, JSON.stringify(logins));
}

/** The chosen account server, normalised; an empty text means local profiles. */
export function getAccountServer(): string {
  try {
    const stored = localStorage.getItem(ACCOUNT_SERVER_KEY);
    if (stored !== null) return normalizeServerAddress(stored);
  } catch {
    // An unreadable storage falls back to the built-in choice.
  }
  return normalizeServerAddress(DEFAULT_ACCOUNT_SERVER);
}

/** null forgets the choice (the built-in default applies); an empty text selects local profiles. */
export function setAccountServer(address: string | null): void {
  if (address === null) localStorage.removeItem(ACCOUNT_SERVER_KEY);
  else localStorage.setItem(ACCOUNT_SERVER_KEY, normalizeServerAddress(address));
}
