import { useState, type FormEvent } from 'react';
import { errorText } from '../../ground/errors';
import { checkAccountServer, getAccountServer, setAccountServer } from '../index';
import { serverHost } from './loginModel';
import './login.css';

export interface AccountServerChooserProps {
  server: string;
  onChange: (address: string) => void;
}

export function AccountServerChooser({ server, onChange }: AccountServerChooserProps) {
  const [open, setOpen] = useState(false);
  const [address, setAddress] = useState('');
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  const toggle = () => {
    if (!open) {
      setAddress(server || 'https://');
      setError(null);
    }
    setOpen(!open);
  };

  const connect = async (e: FormEvent) => {
    e.preventDefault();
    setBusy(true);
    setError(null);
    try {
      await checkAccountServer(address);
      setAccountServer(address);
      onChange(getAccountServer());
      setOpen(false);
    } catch (err) {
      setError(errorText(err));
    } finally {
      setBusy(false);
    }
  };

  const useLocal = () => {
    setAccountServer('');
    onChange('');
    setOpen(false);
  };

  return (
    <div className="login-server">
      <div>
        {server ? (
          <>
            Cuentas en <b>{serverHost(server)}</b> ·{' '}
            <button type="button" className="login-link" onClick={toggle}>
              Cambiar
            </button>
          </>
        ) : (
          <>
            Perfiles locales en este equipo ·{' '}
            <button type="button" className="login-link" onClick={toggle}>
              Usar un servidor de cuentas
            </button>
          </>
        )}
      </div>
      {open && (
        <form className="login-server-form" onSubmit={(e) => void connect(e)}>
          <label className="field-label" htmlFor="account-server">
            Dirección del servidor de cuentas
          </label>
          <div className="login-server-row">
            <input
              id="account-server"
              className="input"
              autoFocus
              value={address}
              placeholder="https://cuentas.milaboratorio.org"
              onChange={(e) => setAddress(e.target.value)}
            />
            <button type="submit" className="btn" disabled={busy}>
              {busy && <span className="spinner" />}
              Conectar
            </button>
          </div>
          {error && (
            <div role="alert" className="login-server-error">
              {error}
            </div>
          )}
          {server && (
            <button type="button" className="login-link" style={{ alignSelf: 'flex-start' }} onClick={useLocal}>
              Usar perfiles locales en este equipo
            </button>
          )}
        </form>
      )}
    </div>
  );
}
