import { type ReactNode, useState } from 'react';
import { DialogFooter } from './DialogFooter';
import { Modal } from './Modal';
import { TextField } from './TextField';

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
  const save = () => {
    onSave(name);
    onClose();
  };
  return (
    <Modal title={title} width={width} onClose={onClose} footer={<DialogFooter onCancel={onClose} onConfirm={save} />}>
      <TextField label={label} hint={hint} autoFocus value={name} onText={setName} onEnter={save} />
    </Modal>
  );
}
