import { useMemo } from 'react';
import { MOD_KEY_LABEL } from '../../ground/keys';
import { Avatar } from '../../ground/kit/Avatar';
import { DropdownMenu } from '../../ground/kit/DropdownMenu';
import { Kbd } from '../../ground/kit/Kbd';
import { Logo, LogoMark } from '../../ground/kit/Logo';
import { useAppStore } from '../store';
import type { ProjectTab } from '../../ground/store/types';
import { currentStep, workflowSteps } from '../workflow';
import { ProjectSwitcher } from './ProjectSwitcher';
import { SidebarItem } from './SidebarItem';
import { StepBadge } from './StepBadge';

export type SidebarActive = { kind: 'project'; tab: ProjectTab } | { kind: 'projects' } | { kind: 'settings' };

function toggleCollapsed() {
  const { settings, setSettings } = useAppStore.getState();
  setSettings({ sidebarCollapsed: !settings.sidebarCollapsed });
}

function Caption({ text, collapsed }: { text: string; collapsed: boolean }) {
  if (collapsed) return <div style={{ height: 1, background: 'var(--line)', margin: '10px 6px' }} />;
  return <div style={{ fontSize: 11, fontWeight: 500, color: 'var(--faint)', padding: '14px 10px 6px' }}>{text}</div>;
}

function SidebarAccount({ collapsed }: { collapsed: boolean }) {
  const user = useAppStore((s) => s.user);
  if (!user) return null;
  return (
    <DropdownMenu
      block
      header={
        <div className="menu-head" style={{ color: 'var(--text)' }}>
          <div style={{ fontSize: 12, fontWeight: 500 }}>{user.name}</div>
          <div style={{ fontSize: 11, color: 'var(--muted)' }}>{user.email}</div>
        </div>
      }
      items={[{ label: 'Cerrar sesión', icon: 'logout', onSelect: () => void useAppStore.getState().logout() }]}
      trigger={(toggle) => (
        <SidebarItem label={user.name || 'Cuenta'} title="Cuenta" collapsed={collapsed} lead={<Avatar user={user} size={20} />} onClick={toggle} />
      )}
    />
  );
}

export function Sidebar({ active }: { active: SidebarActive }) {
  const collapsed = useAppStore((s) => !!s.settings.sidebarCollapsed);
  const project = useAppStore((s) => s.project);
  const view = useAppStore((s) => s.view);
  const go = useAppStore((s) => s.go);
  const steps = useMemo(() => (project ? workflowSteps(project) : []), [project]);
  const current = currentStep(steps);
  const inProject = view.kind === 'project' && !!project;
  const activeTab = active.kind === 'project' ? active.tab : null;

  const docs = project?.documents?.length ?? 0;
  return (
    <nav
      aria-label="Navegación principal"
      style={{
        width: collapsed ? 56 : 204,
        flex: 'none',
        display: 'flex',
        flexDirection: 'column',
        gap: 2,
        padding: collapsed ? '20px 8px 14px' : '20px 12px 14px',
        borderRight: '1px solid var(--line)',
        transition: 'width 0.15s',
        overflow: 'hidden',
      }}
    >
      <div style={{ height: 26, marginBottom: 20, display: 'flex', justifyContent: collapsed ? 'center' : 'flex-start', flex: 'none' }}>
        {collapsed ? <LogoMark size={26} /> : <Logo size={26} />}
      </div>
      <ProjectSwitcher collapsed={collapsed} highlighted={active.kind === 'projects'} />
      {inProject && (
        <>
          <Caption text="PASOS" collapsed={collapsed} />
          {steps.map((step) => (
            <SidebarItem
              key={step.tab}
              label={step.label}
              title={`${step.n}. ${step.label} · ${step.done ? 'listo' : step.hint} (${MOD_KEY_LABEL} ${step.n})`}
              lead={<StepBadge n={step.n} done={step.done} current={current === step.n} active={activeTab === step.tab} />}
              active={activeTab === step.tab}
              collapsed={collapsed}
              onClick={() => go({ kind: 'project', tab: step.tab })}
            />
          ))}
          <Caption text="DOCUMENTACIÓN" collapsed={collapsed} />
          <SidebarItem
            label={docs > 0 ? `Documentos · ${docs}` : 'Documentos'}
            title={`Documentos: papers para extraer criterios y armar el prompt (${MOD_KEY_LABEL} 5)`}
            icon="file"
            active={activeTab === 'documents'}
            collapsed={collapsed}
            onClick={() => go({ kind: 'project', tab: 'documents' })}
          />
          <SidebarItem
            label="Contexto"
            title={`Contexto: notas del equipo y bitácora del proyecto, guardadas en CONTEXTO.md (${MOD_KEY_LABEL} 6)`}
            icon="history"
            active={activeTab === 'context'}
            collapsed={collapsed}
            onClick={() => go({ kind: 'project', tab: 'context' })}
          />
        </>
      )}
      <div style={{ flex: 1 }} />
      <SidebarItem
        label="Configuración"
        icon="settings"
        active={active.kind === 'settings'}
        collapsed={collapsed}
        onClick={() => go(view.kind === 'project' ? { kind: 'settings', from: 'project' } : { kind: 'settings' })}
      />
      {view.kind !== 'project' && <SidebarAccount collapsed={collapsed} />}
      <SidebarItem
        label="Contraer"
        icon={collapsed ? 'chevronRight' : 'chevronLeft'}
        title={`${collapsed ? 'Expandir' : 'Contraer'} barra lateral (${MOD_KEY_LABEL} B)`}
        trailing={<Kbd>{`${MOD_KEY_LABEL} B`}</Kbd>}
        collapsed={collapsed}
        onClick={toggleCollapsed}
      />
    </nav>
  );
}
