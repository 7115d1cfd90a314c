import { useState } from 'react';
import { DropdownMenu, type MenuEntry } from '../../ground/kit/DropdownMenu';
import { Icon } from '../../ground/kit/Icon';
import { ProjectDialog } from '../../projects/screen';
import { useAppStore } from '../store';
import { projectInitials } from '../workflow';

const MAX_OTHER_PROJECTS = 10;

export function ProjectSwitcher({ collapsed, highlighted }: { collapsed: boolean; highlighted: boolean }) {
  const project = useAppStore((s) => s.project);
  const summaries = useAppStore((s) => s.summaries);
  const running = useAppStore((s) => s.runner.active);
  // Back in the project from the settings that the dialog's "Configurar" opened, it opens again.
  const [creating, setCreating] = useState(() => {
    const { projectDraft, view } = useAppStore.getState();
    return projectDraft?.on === 'project' && view.kind === 'project';
  });

  const others = summaries.filter((p) => p.id !== project?.id).slice(0, MAX_OTHER_PROJECTS);
  const { openProject, go } = useAppStore.getState();
  const items: MenuEntry[] = [
    ...others.map((p) => ({ label: p.name, icon: 'folder' as const, disabled: running, onSelect: () => void openProject(p.id) })),
    ...(others.length > 0 ? (['sep'] as const) : []),
    { label: 'Nuevo proyecto…', icon: 'plus', disabled: running, onSelect: () => setCreating(true) },
    { label: 'Todos los proyectos', icon: 'folder', onSelect: () => go({ kind: 'projects' }) },
  ];
  const header = running ? 'Hay un análisis en curso: pausalo para cambiar de proyecto.' : others.length > 0 ? 'Cambiar a' : 'No hay otros proyectos';

  return (
    <>
      <DropdownMenu
        block
        items={items}
        header={<div className="menu-head">{header}</div>}
        trigger={(toggle, open) =>
          collapsed ? (
            <button
              type="button"
              className="btn"
              title={project ? `Proyecto: ${project.name}` : 'Proyectos'}
              onClick={toggle}
              style={{
                width: 40,
                height: 34,
                padding: 0,
                margin: '0 auto',
                display: 'flex',
                fontWeight: 600,
                borderColor: open || highlighted ? 'var(--accent)' : 'var(--line2)',
              }}
            >
              {project ? projectInitials(project.name) : <Icon name="folder" />}
            </button>
          ) : (
            <button
              type="button"
              aria-label="Cambiar de proyecto"
              onClick={toggle}
              style={{
                display: 'flex',
                alignItems: 'center',
                gap: 8,
                width: '100%',
                padding: '7px 10px',
                textAlign: 'left',
                borderRadius: 8,
                cursor: 'pointer',
                background: 'var(--card)',
                border: `1px solid ${open || highlighted ? 'var(--accent)' : 'var(--line2)'}`,
              }}
            >
              <span style={{ flex: 1, minWidth: 0 }}>
                <span style={{ display: 'block', fontSize: 10.5, color: 'var(--faint)' }}>PROYECTO</span>
                <span
                  className="ellipsis"
                  style={{ display: 'block', fontSize: 12.5, fontWeight: project ? 600 : 400, color: project ? 'var(--text)' : 'var(--muted)' }}
                >
                  {project ? project.name : 'Elegí un proyecto'}
                </span>
              </span>
              <Icon name="chevronDown" size={14} style={{ color: 'var(--muted)', flex: 'none' }} />
            </button>
          )
        }
      />
      {creating && <ProjectDialog onClose={() => setCreating(false)} />}
    </>
  );
}
