import { useState } from 'react';
import type { SessionUser } from '../account/session';
import { Avatar } from '../ground/kit';
import { useAppStore } from '../ground/store';
import { accountLine } from './account';
import { AccountServerCard } from './AccountServerCard';
import { PasswordDialog } from './PasswordDialog';

export function AccountSection() {
  const user = useAppStore((s) => s.user);
  if (!user) return null;
  return (
    <div style={{ display: 'flex', flexDirection: 'column', gap: 10 }}>
      <UserCard user={user} />
      {!user.server && (
        <p className="faint" style={{ margin: 0, fontSize: 12 }}>
          Un perfil local identifica a quien usa la app en esta computadora. Cualquiera con acceso al equipo puede restablecer su contraseña: para
          cuentas protegidas, conectá un servidor de cuentas.
        </p>
      )}
      <AccountServerCard user={user} />
    </div>
  );
}

function UserCard({ user }: { user: SessionUser }) {
  const [changing, setChanging] = useState(false);
  const withoutPassword = Boolean(user.server) && user.hasPassword === false;
  const passwordLabel = withoutPassword ? 'Definir contraseña' : 'Cambiar contraseña';
  const canChange = Boolean(user.server) || user.method === 'password';
  return (
    <div className="panel" style={{ display: 'flex', alignItems: 'center', gap: 12, padding: '12px 14px' }}>
      <Avatar user={user} size={36} />
      <div style={{ flex: 1, minWidth: 0 }}>
        <div style={{ fontWeight: 500 }} className="ellipsis">
          {user.name}
        </div>
        <div className="muted ellipsis" style={{ fontSize: 12 }}>
          {accountLine(user)}
        </div>
      </div>
      {canChange && (
        <button type="button" className="btn" onClick={() => setChanging(true)}>
          {passwordLabel}
        </button>
      )}
      <button type="button" className="btn" onClick={() => void useAppStore.getState().logout()}>
        Cerrar sesión
      </button>
      {changing && <PasswordDialog title={passwordLabel} askCurrent={!withoutPassword} onClose={() => setChanging(false)} />}
    </div>
  );
}
