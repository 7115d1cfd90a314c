// The accounts module as the screens see it.

export { accountApi, type HttpResult } from './accountApi';
export {
  getAccountServer,
  isValidEmail,
  MIN_PASSWORD_LENGTH,
  normalizeEmail,
  normalizeServerAddress,
  readSession,
  saveSession,
  setAccountServer,
} from './accountStorage';
export { changePassword, checkAccountServer, requestPasswordReset, resetLocalPassword, signIn, signInWithGoogle, signUp } from './accounts';
export { cancelGoogleSignIn, GOOGLE_CANCELLED, GOOGLE_SIGN_IN_ENABLED, googleSignIn, type SignInResult } from './google';
export { forgetOfflineLogin, offlineSignIn, rememberOfflineLogin } from './offlineLogins';
export { accountCall, authedCall, checkSession, completeSignIn, endSession, refreshSession, userFromServer } from './serverSession';
export { AccountError, type AuthResponse, type SessionCheck, type SessionUser } from './types';
