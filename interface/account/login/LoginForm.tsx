import type { FormEvent } from 'react';
import { Icon } from '../../ground/kit';
import { modeFields, modeTexts, type LoginMode } from './loginModel';
import './login.css';

export interface LoginFields {
  name: string;
  email: string;
  password: string;
  password2: string;
}

export interface LoginFormProps {
  mode: Exclude<LoginMode, 'google'>;
  withServer: boolean;
  fields: LoginFields;
  error: string | null;
  info: string | null;
  busy: boolean;
  onField: (field: keyof LoginFields, value: string) => void;
  onForgot: () => void;
  onSubmit: () => void;
}

export function LoginForm({ mode, withServer, fields, error, info, busy, onField, onForgot, onSubmit }: LoginFormProps) {
  const shown = modeFields(mode, withServer);
  const submit = (e: FormEvent) => {
    e.preventDefault();
    onSubmit();
  };
  return (
    <form className="login-form" onSubmit={submit}>
      {info && (
        <div className="banner info">
          <Icon name="info" />
          <span>{info}</span>
        </div>
      )}
      {shown.name && (
        <div className="field">
          <label className="field-label" htmlFor="name">
            Nombre
          </label>
          <input
            id="name"
            className="input"
            autoComplete="name"
            placeholder="Ana Pérez"
            value={fields.name}
            onChange={(e) => onField('name', e.target.value)}
          />
        </div>
      )}
      <div className="field">
        <label className="field-label" htmlFor="email">
          Email
        </label>
        <input
          id="email"
          className="input"
          type="email"
          autoComplete="email"
          autoFocus
          placeholder="ana@laboratorio.org"
          value={fields.email}
          onChange={(e) => onField('email', e.target.value)}
        />
      </div>
      {shown.password && (
        <div className="field">
          <div className="login-label-row">
            <label className="field-label" htmlFor="pw">
              {shown.passwordLabel}
            </label>
            {mode === 'login' && (
              <button type="button" className="login-link" style={{ fontSize: 12 }} onClick={onForgot}>
                Olvidé mi contraseña
              </button>
            )}
          </div>
          <input
            id="pw"
            className="input"
            type="password"
            value={fields.password}
            autoComplete={mode === 'login' ? 'current-password' : 'new-password'}
            placeholder={mode === 'login' ? undefined : 'Mínimo 8 caracteres'}
            onChange={(e) => onField('password', e.target.value)}
          />
        </div>
      )}
      {shown.password2 && (
        <div className="field">
          <label className="field-label" htmlFor="pw2">
            Repetir contraseña
          </label>
          <input
            id="pw2"
            className="input"
            type="password"
            autoComplete="new-password"
            value={fields.password2}
            onChange={(e) => onField('password2', e.target.value)}
          />
        </div>
      )}
      {error && (
        <div className="banner danger" role="alert">
          <Icon name="error" style={{ color: 'var(--danger)' }} />
          <span>{error}</span>
        </div>
      )}
      <button type="submit" className="btn btn-primary btn-lg" disabled={busy}>
        {busy && <span className="spinner" />}
        {modeTexts(mode, withServer).submit}
      </button>
    </form>
  );
}
