import { useEffect } from 'react';
import { isTextEntryTarget } from '../../ground/keys';
import { Avatar } from '../../ground/kit/Avatar';
import { DropdownMenu } from '../../ground/kit/DropdownMenu';
import { PartBoundary } from '../ScreenBoundary';
import { ProjectTabScreen } from '../screens';
import { Sidebar } from '../sidebar/Sidebar';
import { useAppStore } from '../store';
import type { ProjectTab } from '../../ground/store/types';
import { useWindowKeys } from '../../ground/useWindowKeys';
import { projectShellKey } from '../../ground/windowKeys';
import { KeyBanner } from './KeyBanner';
import { ProjectModelPicker } from './ProjectModelPicker';
import { SaveStatus } from './SaveStatus';

function AccountMenu() {
  const user = useAppStore((s) => s.user);
  if (!user) return null;
  const { go, logout } = useAppStore.getState();
  return (
    <DropdownMenu
      align="right"
      header={
        <div className="menu-head" style={{ color: 'var(--text)' }}>
          <div style={{ fontSize: 12, fontWeight: 500 }}>{user.name}</div>
          <div style={{ fontSize: 11, color: 'var(--muted)' }}>{user.email}</div>
        </div>
      }
      items={[
        { label: 'Configuración', icon: 'settings', onSelect: () => go({ kind: 'settings', from: 'project' }) },
        { label: 'Todos los proyectos', icon: 'folder', onSelect: () => go({ kind: 'projects' }) },
        'sep',
        { label: 'Cerrar sesión', icon: 'logout', onSelect: () => void logout() },
      ]}
      trigger={(toggle) => (
        <button type="button" className="btn btn-ghost btn-icon" style={{ borderRadius: '50%' }} aria-label="Cuenta" title="Cuenta" onClick={toggle}>
          <Avatar user={user} size={24} />
        </button>
      )}
    />
  );
}

/** Another tab or window may have saved or removed the project while this one was out of sight. */
function useVersionCheckOnReturn(): void {
  useEffect(() => {
    const check = () => {
      if (document.visibilityState === 'visible') void useAppStore.getState().checkSavedVersion();
    };
    document.addEventListener('visibilitychange', check);
    window.addEventListener('focus', check);
    return () => {
      document.removeEventListener('visibilitychange', check);
      window.removeEventListener('focus', check);
    };
  }, []);
}

export function ProjectShell({ tab }: { tab: ProjectTab }) {
  useVersionCheckOnReturn();
  // The tab keys are the menu bar's, so they work on every screen; saving stays with the shell.
  useWindowKeys(
    (e) => {
      if (projectShellKey(e, isTextEntryTarget(e.target))?.kind !== 'save') return;
      e.preventDefault();
      void useAppStore.getState().saveNow();
    },
    { overDialogs: true },
  );

  return (
    <div style={{ display: 'flex', flex: 1, minWidth: 0, height: '100%' }}>
      <PartBoundary name="la barra lateral">
        <Sidebar active={{ kind: 'project', tab }} />
      </PartBoundary>
      <main style={{ flex: 1, minWidth: 0, display: 'flex', flexDirection: 'column', padding: '16px 24px 20px' }}>
        <div style={{ height: 32, display: 'flex', alignItems: 'center', justifyContent: 'flex-end', gap: 12, flex: 'none' }}>
          <PartBoundary name="el estado del guardado">
            <SaveStatus />
          </PartBoundary>
          <PartBoundary name="la IA del proyecto">
            <ProjectModelPicker />
          </PartBoundary>
          <AccountMenu />
        </div>
        <PartBoundary name="el aviso de la clave">
          <KeyBanner tab={tab} />
        </PartBoundary>
        <div style={{ flex: 1, minHeight: 0, display: 'flex', flexDirection: 'column' }}>
          <ProjectTabScreen tab={tab} />
        </div>
      </main>
    </div>
  );
}
