import { useState } from 'react';
import { Icon } from '../ground/kit';

export interface KeyFieldProps {
  id: string;
  editing: boolean;
  draft: string;
  placeholder: string;
  /** Where a stored key lives, shown beside the bullets. */
  where: string;
  canCancel: boolean;
  onDraft: (text: string) => void;
  onSave: () => void;
  onReplace: () => void;
  onRemove: () => void;
  onCancel: () => void;
}

/** A stored key is never shown: the locked field only says that one exists. */
export function KeyField(props: KeyFieldProps) {
  const [visible, setVisible] = useState(false);
  if (!props.editing) {
    return (
      <div style={{ display: 'flex', gap: 8, alignItems: 'center' }}>
        <div id={props.id} className="input settings-locked" aria-label="Clave guardada">
          <Icon name="lock" size={13} />
          <span aria-hidden="true" style={{ letterSpacing: 1 }}>
            {'•'.repeat(12)}
          </span>
          <span className="faint ellipsis" style={{ fontSize: 12 }}>
            {props.where}
          </span>
        </div>
        <button type="button" className="btn" onClick={props.onReplace}>
          Reemplazar
        </button>
        <button type="button" className="btn btn-danger" onClick={props.onRemove}>
          Quitar
        </button>
      </div>
    );
  }
  const blank = props.draft.trim() === '';
  return (
    <div style={{ display: 'flex', gap: 8, alignItems: 'center' }}>
      <div style={{ position: 'relative', flex: 1, minWidth: 0 }}>
        <input
          id={props.id}
          className="input"
          type={visible ? 'text' : 'password'}
          value={props.draft}
          placeholder={props.placeholder}
          autoComplete="off"
          spellCheck={false}
          autoCapitalize="off"
          autoCorrect="off"
          style={{ width: '100%', paddingRight: 34 }}
          onChange={(e) => props.onDraft(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === 'Enter' && !blank) props.onSave();
          }}
        />
        <button
          type="button"
          className="btn btn-ghost btn-icon"
          aria-label={visible ? 'Ocultar clave' : 'Mostrar clave'}
          title={visible ? 'Ocultar clave' : 'Mostrar clave'}
          style={{ position: 'absolute', right: 2, top: 2 }}
          onClick={() => setVisible(!visible)}
        >
          <Icon name={visible ? 'eyeOff' : 'eye'} size={14} />
        </button>
      </div>
      <button type="button" className="btn btn-primary" disabled={blank} onClick={props.onSave}>
        Guardar
      </button>
      {props.canCancel && (
        <button type="button" className="btn" onClick={props.onCancel}>
          Cancelar
        </button>
      )}
    </div>
  );
}
