import { useState } from 'react';
import { Icon, Logo } from '../../ground/kit';
import { useAppStore } from '../../ground/store';
import { errorText, hasCode } from '../../ground/errors';
import {
  cancelGoogleSignIn,
  GOOGLE_CANCELLED,
  GOOGLE_SIGN_IN_ENABLED,
  getAccountServer,
  isValidEmail,
  requestPasswordReset,
  resetLocalPassword,
  signIn,
  signInWithGoogle,
  signUp,
} from '../index';
import { AccountServerChooser } from './AccountServerChooser';
import { GoogleWaiting } from './GoogleWaiting';
import { LoginForm, type LoginFields } from './LoginForm';
import { LoginHero } from './LoginHero';
import { modeTexts, type LoginMode } from './loginModel';
import './login.css';

const EMPTY: LoginFields = { name: '', email: '', password: '', password2: '' };

export function LoginScreen() {
  const setUser = useAppStore((s) => s.setUser);
  const toast = useAppStore((s) => s.toast);
  const [mode, setMode] = useState<LoginMode>('login');
  const [fields, setFields] = useState<LoginFields>(EMPTY);
  const [error, setError] = useState<string | null>(null);
  const [info, setInfo] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [server, setServer] = useState(getAccountServer);
  const withServer = server !== '';

  const switchMode = (next: LoginMode) => {
    setMode(next);
    setError(null);
    setInfo(null);
    setFields((f) => ({ ...f, password: '', password2: '' }));
  };

  const submit = async () => {
    setError(null);
    if (!isValidEmail(fields.email)) return setError('Ingresá un email válido');
    const repeated = mode === 'signup' || (mode === 'forgot' && !withServer);
    if (repeated && fields.password !== fields.password2) return setError('Las contraseñas no coinciden');
    setBusy(true);
    try {
      if (mode === 'login') {
        const user = await signIn(fields.email, fields.password);
        setUser(user);
        if (user.offline) toast('Sin conexión: entraste con la cuenta guardada en este equipo.', 'info');
      } else if (mode === 'signup') {
        setUser(await signUp(fields.name, fields.email, fields.password));
      } else if (withServer) {
        const message = await requestPasswordReset(fields.email);
        switchMode('login');
        setInfo(message);
      } else {
        await resetLocalPassword(fields.email, fields.password);
        switchMode('login');
        setInfo('Listo: ya podés ingresar con la contraseña nueva.');
      }
    } catch (err) {
      setError(errorText(err));
    } finally {
      setBusy(false);
    }
  };

  const google = async () => {
    setError(null);
    setMode('google');
    try {
      setUser(await signInWithGoogle());
    } catch (err) {
      setMode('login');
      if (!hasCode(err, GOOGLE_CANCELLED)) setError(errorText(err));
    }
  };

  const changeServer = (address: string) => {
    setServer(address);
    setError(null);
    setInfo(null);
  };

  const texts = modeTexts(mode, withServer);
  return (
    <div className="login-screen">
      <LoginHero />
      <div className="login-side">
        <div className="login-column">
          <Logo size={30} />
          <div className="login-heading">
            <h1>{texts.heading}</h1>
            <div className="muted">{texts.line}</div>
          </div>
          {mode === 'google' ? (
            <GoogleWaiting onCancel={() => void cancelGoogleSignIn()} />
          ) : (
            <LoginForm
              mode={mode}
              withServer={withServer}
              fields={fields}
              error={error}
              info={info}
              busy={busy}
              onField={(field, value) => setFields((f) => ({ ...f, [field]: value }))}
              onForgot={() => switchMode('forgot')}
              onSubmit={() => void submit()}
            />
          )}
          {GOOGLE_SIGN_IN_ENABLED && mode !== 'google' && (
            <>
              <div className="login-divider">o</div>
              <button type="button" className="btn btn-lg" onClick={() => void google()}>
                <Icon name="google" />
                Continuar con Google
              </button>
            </>
          )}
          <div className="login-foot">
            {mode === 'login' ? (
              <>
                ¿No tenés cuenta?{' '}
                <button type="button" className="login-link" onClick={() => switchMode('signup')}>
                  {withServer ? 'Crear cuenta' : 'Crear perfil'}
                </button>
              </>
            ) : (
              <button type="button" className="login-link" onClick={() => switchMode('login')}>
                Volver a iniciar sesión
              </button>
            )}
          </div>
          <AccountServerChooser server={server} onChange={changeServer} />
        </div>
      </div>
    </div>
  );
}
