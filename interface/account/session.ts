// What the store's start-up needs of the accounts: the stored session and its check.

export { readSession, saveSession, SESSION_KEY } from './accountStorage';
export { checkSession } from './serverSession';
export type { SessionCheck, SessionUser } from './types';
