import { useState } from 'react';
import { DialogFooter } from '../ground/kit/DialogFooter';
import { Modal } from '../ground/kit/Modal';
import { TextField } from '../ground/kit/TextField';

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
      footer={<DialogFooter onCancel={onClose} onConfirm={save} disabled={blank} confirmLabel={current === undefined ? 'Agregar' : 'Guardar'} />}
    >
      <TextField
        id="meta-field-name"
        label="Nombre"
        autoFocus
        placeholder="Ej.: Dosis, Línea celular, Operador"
        value={name}
        onText={setName}
        onEnter={save}
        hint="Los campos son del proyecto: aparecen en todos sus análisis."
      />
    </Modal>
  );
}
