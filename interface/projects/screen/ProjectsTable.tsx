import { useMemo } from 'react';
import { IS_DESKTOP } from '../../ground/channel';
import { DropdownMenu, Icon, type MenuEntry } from '../../ground/kit';
import type { ProjectSummary } from '../types';
import { noMatchText, rowText } from './projectsScreenModel';

export interface RowActions {
  open: (summary: ProjectSummary) => void;
  edit: (summary: ProjectSummary) => void;
  duplicate: (summary: ProjectSummary) => void;
  exportFile: (summary: ProjectSummary) => void;
  remove: (summary: ProjectSummary) => void;
}

function RowMenu({ summary, name, actions }: { summary: ProjectSummary; name: string; actions: RowActions }) {
  const items: MenuEntry[] = [
    { label: 'Abrir', icon: 'folder', onSelect: () => actions.open(summary) },
    { label: 'Renombrar y editar', icon: 'edit', onSelect: () => actions.edit(summary) },
    { label: 'Duplicar', icon: 'copy', onSelect: () => actions.duplicate(summary) },
    { label: 'Exportar a archivo', icon: 'download', disabled: !IS_DESKTOP, onSelect: () => actions.exportFile(summary) },
    'sep',
    { label: 'Eliminar', icon: 'trash', danger: true, onSelect: () => actions.remove(summary) },
  ];
  return (
    <DropdownMenu
      align="right"
      items={items}
      trigger={(toggle) => (
        <button type="button" className="btn btn-ghost btn-icon" aria-label={`Acciones de ${name}`} title={`Acciones de ${name}`} onClick={toggle}>
          <Icon name="more" />
        </button>
      )}
    />
  );
}

export function ProjectsTable({ rows, search, actions }: { rows: readonly ProjectSummary[]; search: string; actions: RowActions }) {
  const texts = useMemo(() => {
    const now = Date.now();
    return rows.map((s) => rowText(s, now));
  }, [rows]);
  return (
    <div className="panel table-x" style={{ overflow: 'hidden auto' }}>
      <table className="table">
        <thead>
          <tr>
            <th>Nombre</th>
            <th className="r">Ejemplos</th>
            <th className="r">Análisis</th>
            <th>Modelo</th>
            <th>Última modificación</th>
            <th aria-label="Acciones" />
          </tr>
        </thead>
        <tbody>
          {rows.length === 0 && (
            <tr>
              <td colSpan={6} className="muted wrap" style={{ textAlign: 'center', padding: 20 }}>
                {noMatchText(search)}
              </td>
            </tr>
          )}
          {rows.map((summary, i) => {
            const text = texts[i];
            return (
              <tr key={summary.id} className="clickable" data-project={summary.id} onClick={() => actions.open(summary)}>
                <td className="wrap" style={{ maxWidth: 420 }}>
                  <div style={{ fontWeight: 600, fontSize: 13 }}>{text.name}</div>
                  <div className="muted ellipsis" style={{ fontSize: 12 }}>
                    {text.description}
                  </div>
                </td>
                <td className="r num">{text.examples}</td>
                <td className="r num">{text.analyses}</td>
                <td>{text.model}</td>
                <td className="muted">{text.updated}</td>
                <td className="r" style={{ width: 40 }} onClick={(e) => e.stopPropagation()} onDoubleClick={(e) => e.stopPropagation()}>
                  <RowMenu summary={summary} name={text.name} actions={actions} />
                </td>
              </tr>
            );
          })}
        </tbody>
      </table>
    </div>
  );
}
