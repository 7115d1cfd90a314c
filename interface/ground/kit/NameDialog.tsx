import { type ReactNode, useId, useState } from 'react';
import { Modal } from './Modal';

interface NameDialogProps {
  title: string;
  initial: string;
  label?: string;
  hint?: ReactNode;
  width?: number;
  /** Gets the text as typed; the dialog closes itself right after. */
  onSave: (name: string) => void;
  onClose: () => void;
}

/** One text field with Cancelar and Guardar; Enter saves. */
export function NameDialog({ title, initial, label = 'Nombre', hint, width, onSave, onClose }: NameDialogProps) {
  const [name, setName] = useState(initial);
  const id = useId();
  const save = () => {
    onSave(name);
    onClose();
  };
  const footer = (
    <>
      <button type="button" className="btn" onClick={onClose}>
        Cancelar
      </button>
      <button type="button" className="btn btn-primary" onClick={save}>
        Guardar
      </button>
    </>
  );
  return (
    <Modal title={title} width={width} onClose={onClose} footer={footer}>
      <div className="field">
        <label className="field-label" htmlFor={id}>
          {label}
        </label>
        <input
          id={id}
          className="input"
          autoFocus
          value={name}
          onChange={(e) => setName(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === 'Enter') save();
          }}
        />
        {hint && <span className="field-hint">{hint}</span>}
      </div>
    </Modal>
  );
}
