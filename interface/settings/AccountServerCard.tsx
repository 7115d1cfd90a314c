import { useState, type FormEvent } from 'react';
import { checkAccountServer, getAccountServer, setAccountServer } from '../account';
import type { SessionUser } from '../account/session';
import { useAppStore } from '../ground/store';
import { urlHost } from './account';
import { errorText } from '../ground/errors';

export function AccountServerCard({ user }: { user: SessionUser }) {
  const [saved, setSaved] = useState(getAccountServer);
  const [address, setAddress] = useState('');
  const [working, setWorking] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const blocked = working || address.trim() === '' || address.trim() === saved;

  const connect = async (e: FormEvent) => {
    e.preventDefault();
    if (blocked) return;
    setWorking(true);
    setError(null);
    try {
      await checkAccountServer(address);
      setAccountServer(address);
      setSaved(getAccountServer());
      useAppStore.getState().toast('Servidor de cuentas guardado. Se usa la próxima vez que inicies sesión.', 'ok');
    } catch (err) {
      setError(errorText(err));
    } finally {
      setWorking(false);
    }
  };
  const useLocal = () => {
    setAccountServer('');
    setSaved(getAccountServer());
    setAddress('');
    useAppStore.getState().toast('Se usarán perfiles locales la próxima vez que inicies sesión.', 'ok');
  };
  const current = user.server ? `en ${urlHost(user.server)}` : 'como perfil local';

  return (
    <div className="panel" style={{ padding: '12px 14px', display: 'flex', flexDirection: 'column', gap: 8 }}>
      <div style={{ display: 'flex', gap: 8, alignItems: 'baseline' }}>
        <strong style={{ flex: 1 }}>Servidor de cuentas</strong>
        <span className="muted" style={{ fontSize: 12 }}>
          {saved ? urlHost(saved) : 'Ninguno: perfiles locales'}
        </span>
      </div>
      <p className="faint" style={{ margin: 0, fontSize: 12 }}>
        Con un servidor propio (por ejemplo, en la VPS del laboratorio) las cuentas quedan en una base de datos y la contraseña se recupera por email.
        Los proyectos y las claves de API siguen en este equipo.
      </p>
      <form onSubmit={(e) => void connect(e)} style={{ display: 'flex', gap: 8 }}>
        <input
          className="input"
          aria-label="Dirección del servidor de cuentas"
          placeholder="https://cuentas.milaboratorio.org"
          spellCheck={false}
          value={address}
          style={{ flex: 1, minWidth: 0 }}
          onChange={(e) => setAddress(e.target.value)}
        />
        <button type="submit" className="btn" disabled={blocked}>
          {working && <span className="spinner" aria-hidden="true" />} Conectar
        </button>
        {saved !== '' && (
          <button type="button" className="btn btn-ghost" onClick={useLocal}>
            Usar perfiles locales
          </button>
        )}
      </form>
      {error && (
        <div role="alert" style={{ color: 'var(--danger)', fontSize: 12 }}>
          {error}
        </div>
      )}
      {!error && saved !== (user.server ?? '') && (
        <div className="muted" style={{ fontSize: 12 }}>
          La sesión actual sigue {current}. El cambio se aplica al cerrar sesión y volver a entrar.
        </div>
      )}
    </div>
  );
}
