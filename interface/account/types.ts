// Shapes shared by the account modules: the signed-in user, what the account server
// answers, and the error every account operation fails with.

import { CodedError } from '../ground/errors';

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

/** A profile of this computer, kept under its normalised e-mail. */
export interface LocalProfile {
  name: string;
  salt: string;
  hash: string;
}

/** What lets a server account enter while the server cannot be reached. */
export interface OfflineLogin {
  user: SessionUser;
  salt: string;
  hash: string;
  at: number;
}

export interface ServerUser {
  id: string;
  email: string;
  name: string;
  picture?: string | null;
  hasPassword: boolean;
}

export interface AuthResponse {
  accessToken: string;
  refreshToken: string;
  user: ServerUser;
}

export type SessionCheck = 'local' | 'offline' | 'expired' | 'ok';

/** An account failure: a coded error that also carries the account server's HTTP status. */
export class AccountError extends CodedError {
  readonly status: number;

  constructor(message: string, code: string, status = 0) {
    super(code, message);
    this.name = 'AccountError';
    this.status = status;
  }
}
