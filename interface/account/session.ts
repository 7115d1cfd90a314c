// The signed-in user kept in local storage.

export interface SessionUser {
  email: string;
  name: string;
  picture?: string | null;
  method: 'password' | 'google';
  server?: string;
  accountId?: string;
  hasPassword?: boolean;
  offline?: boolean;
}

export const SESSION_KEY = 'vireta.session';

export type SessionCheck = 'ok' | 'expired' | 'offline';

export function readSession(storage: Pick<Storage, 'getItem'> = localStorage): SessionUser | null {
  try {
    const value: unknown = JSON.parse(storage.getItem(SESSION_KEY) ?? 'null');
    if (typeof value !== 'object' || value === null || Array.isArray(value)) return null;
    const user = value as Partial<SessionUser>;
    return typeof user.email === 'string' && typeof user.name === 'string' ? (value as SessionUser) : null;
  } catch {
    return null;
  }
}

// The account server's session check is installed by the accounts module; until
// then every session stands.
let checker: (user: SessionUser | null) => Promise<SessionCheck> = async () => 'ok';

export function setSessionChecker(fn: typeof checker): void {
  checker = fn;
}

export function checkSession(user: SessionUser | null): Promise<SessionCheck> {
  return checker(user);
}
