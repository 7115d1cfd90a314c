import { useState } from 'react';
import { formatTime } from '../../ground/format';
import type { SaveState } from '../../projects/projectSlice';
import { useAppStore } from '../store';
import { SaveConflictDialog } from './SaveConflictDialog';

export const CONFLICT_STATUS = 'No guardado: hay otra versión';
export const GONE_STATUS = 'No guardado: el proyecto ya no está';
export const DAMAGED_STATUS = 'No guardado: el proyecto guardado no se puede leer';

export function SaveStatus() {
  const save = useAppStore((s) => s.save);
  // The refusal this dialog was closed for; a new refusal brings it back.
  const [dismissed, setDismissed] = useState<SaveState | null>(null);
  const dot = (color: string) => <span className="dot" style={{ background: color }} />;
  const style = { display: 'inline-flex', alignItems: 'center', gap: 6, fontSize: 12, whiteSpace: 'nowrap' } as const;
  if (save.conflict) {
    return (
      <>
        <button
          type="button"
          className="btn btn-ghost"
          title={save.error}
          style={{ ...style, color: 'var(--danger)', padding: '2px 6px' }}
          onClick={() => setDismissed(null)}
        >
          {dot('var(--danger)')}
          {save.damaged ? DAMAGED_STATUS : save.gone ? GONE_STATUS : CONFLICT_STATUS}
        </button>
        {dismissed !== save && <SaveConflictDialog gone={save.gone} damaged={save.damaged} onClose={() => setDismissed(save)} />}
      </>
    );
  }
  let marker = dot('var(--ok)');
  let text = typeof save.at === 'number' && save.at > 0 ? `Guardado ${formatTime(save.at)}` : 'Guardado';
  let color = 'var(--muted)';
  if (save.status === 'saving') {
    marker = <span className="spinner" style={{ width: 8, height: 8, borderWidth: 1.5 }} />;
    text = 'Guardando…';
  } else if (save.status === 'dirty') {
    marker = dot('var(--faint)');
    text = 'Sin guardar';
  } else if (save.status === 'error') {
    marker = dot('var(--danger)');
    text = 'Error al guardar';
    color = 'var(--danger)';
  }
  return (
    <span title={save.error} style={{ ...style, color }}>
      {marker}
      {text}
    </span>
  );
}
