// How the account card describes the signed-in user.

import type { SessionUser } from '../account/session';

/** The host of an address; the address itself when it cannot be read as one. */
export function urlHost(address: string): string {
  try {
    return new URL(address).host || address;
  } catch {
    return address;
  }
}

export function accountLine(user: Pick<SessionUser, 'email' | 'server' | 'method'>): string {
  const where = user.server ? `Cuenta en ${urlHost(user.server)}` : 'Perfil local en este equipo';
  return `${user.email} · ${where}${user.method === 'google' ? ' · con Google' : ''}`;
}
