import { memo, useMemo, useState } from 'react';
import { AUDIT_ACTION_LABELS, auditChangeText } from '../../analysis/records';
import type { Analysis, AuditAction } from '../../projects/types';
import { Icon } from '../../ground/kit/Icon';
import { formatDateTime, formatInt } from '../../ground/format';
import { ResultSection } from '../charts/ResultSection';
import { LOG_PAGE, auditActions, logRows, moreCount } from './screenModel';

const NO_ENTRIES: never[] = [];

function actionText(action: string): string {
  return Object.prototype.hasOwnProperty.call(AUDIT_ACTION_LABELS, action) ? AUDIT_ACTION_LABELS[action as AuditAction] : action;
}

export const ChangeLog = memo(function ChangeLog({ analysis, onOpenImage }: { analysis: Analysis; onOpenImage: (id: string) => void }) {
  const entries = analysis.audit ?? NO_ENTRIES;
  const [action, setAction] = useState<AuditAction | null>(null);
  const [shown, setShown] = useState(LOG_PAGE);
  const rows = useMemo(() => logRows(entries, action), [entries, action]);
  const names = useMemo(() => new Map(analysis.images.map((i) => [i.id, i.name])), [analysis.images]);
  const detail = analysis.locked ? (
    <span style={{ display: 'inline-flex', alignItems: 'center', gap: 4 }}>
      <Icon name="lock" size={12} /> Bloqueado por {analysis.locked.by} el {formatDateTime(analysis.locked.at)}
    </span>
  ) : (
    `${formatInt(entries.length)} ${entries.length === 1 ? 'entrada' : 'entradas'}`
  );
  const filter = entries.length > 0 && (
    <select
      className="select"
      style={{ width: 'auto', height: 26, fontSize: 12 }}
      aria-label="Acción"
      value={action ?? ''}
      onChange={(e) => {
        setAction((e.target.value || null) as AuditAction | null);
        setShown(LOG_PAGE);
      }}
    >
      <option value="">Todas las acciones</option>
      {auditActions(entries).map((a) => (
        <option key={a} value={a}>
          {actionText(a)}
        </option>
      ))}
    </select>
  );
  const more = moreCount(rows.length, shown);
  return (
    <ResultSection title="Registro de cambios" detail={detail} actions={filter}>
      {entries.length === 0 ? (
        <p className="muted" style={{ margin: 0 }}>
          Sin correcciones manuales. Cada cambio que hagas al revisar las imágenes queda registrado acá con fecha y usuario.
        </p>
      ) : (
        <>
          <div className="table-x">
            <table className="table rs-table" data-table="audit">
              <thead>
                <tr>
                  <th>Fecha</th>
                  <th>Usuario</th>
                  <th>Acción</th>
                  <th>Imagen</th>
                  <th>Detalle</th>
                </tr>
              </thead>
              <tbody>
                {rows.slice(0, shown).map((e, i) => {
                  const name = e.imageId ? names.get(e.imageId) : undefined;
                  const open = name !== undefined ? () => onOpenImage(e.imageId!) : undefined;
                  return (
                    <tr key={i} className={open ? 'clickable' : undefined} onClick={open}>
                      <td>{formatDateTime(e.at)}</td>
                      <td>{e.user}</td>
                      <td>{actionText(e.action)}</td>
                      <td className="ellipsis" style={{ maxWidth: 220 }}>
                        {e.imageId ? (name ?? <span className="faint">imagen eliminada</span>) : '–'}
                      </td>
                      <td className="wrap">{auditChangeText(e) || '–'}</td>
                    </tr>
                  );
                })}
              </tbody>
            </table>
          </div>
          {more > 0 && (
            <button type="button" className="btn btn-sm" style={{ marginTop: 8 }} onClick={() => setShown((s) => s + LOG_PAGE)}>
              Ver {formatInt(more)} más
            </button>
          )}
        </>
      )}
    </ResultSection>
  );
});
