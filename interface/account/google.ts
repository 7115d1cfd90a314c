// The Google sign-in facade. The native flow exists, but this build carries no Google
// client, so the screens keep the button off and never start it.

import { invoke, IS_DESKTOP } from '../ground/channel';
import { CodedError, toCodedError } from '../ground/errors';

export const GOOGLE_SIGN_IN_ENABLED: boolean = false;

export interface SignInResult {
  email: string;
  name: string;
  picture: string | null;
  id_token: string | null;
}

/** The code of a sign-in the user cancelled: nothing to report. */
export const GOOGLE_CANCELLED = 'CANCELLED';

export async function googleSignIn(): Promise<SignInResult> {
  if (!IS_DESKTOP) throw new CodedError('NOT_AVAILABLE', 'El inicio con Google solo funciona en la app de escritorio');
  try {
    return await invoke<SignInResult>('google_oauth_start', { clientId: '', clientSecret: '' });
  } catch (err) {
    const failure = toCodedError(err);
    if (failure.code === 'NOT_CONFIGURED') {
      throw new CodedError(
        'NOT_CONFIGURED',
        'Esta compilación no tiene configurado el cliente de Google: definí VITE_GOOGLE_CLIENT_ID al compilar (ver .env.example).',
      );
    }
    throw failure;
  }
}

export async function cancelGoogleSignIn(): Promise<void> {
  if (IS_DESKTOP) await invoke('google_oauth_cancel').catch(() => undefined);
}
