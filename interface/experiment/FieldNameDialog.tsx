import { useState } from 'react';
import { Modal } from '../ground/kit/Modal';

export interface FieldNameDialogProps {
  /** The field being renamed; a new field when absent. */
  current?: string;
  onSave: (name: string) => void;
  onClose: () => void;
}

export function FieldNameDialog({ current, onSave, onClose }: FieldNameDialogProps) {
  const [name, setName] = useState(current ?? '');
  const blank = name.trim() === '';
  const save = () => {
    if (blank) return;
    onSave(name);
    onClose();
  };
  return (
    <Modal
      title={current === undefined ? 'Nuevo campo' : 'Renombrar campo'}
      onClose={onClose}
      width={380}
      footer={
        <>
          <button type="button" className="btn" onClick={onClose}>Cancelar</button>
          <button type="button" className="btn btn-primary" disabled={blank} onClick={save}>
            {current === undefined ? 'Agregar' : 'Guardar'}
          </button>
        </>
      }
    >
      <div className="field">
        <label className="field-label" htmlFor="meta-field-name">Nombre</label>
        <input
          id="meta-field-name"
          className="input"
          autoFocus
          placeholder="Ej.: Dosis, Línea celular, Operador"
          value={name}
          onChange={(e) => setName(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === 'Enter') save();
          }}
        />
        <div className="field-hint">Los campos son del proyecto: aparecen en todos sus análisis.</div>
      </div>
    </Modal>
  );
}
