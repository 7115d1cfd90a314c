import { useState, type FormEvent } from 'react';
import { changePassword } from '../account';
import { DialogFooter, Modal, TextField } from '../ground/kit';
import { useAppStore } from '../ground/store';
import { errorText } from '../ground/errors';

export interface PasswordDialogProps {
  title: string;
  askCurrent: boolean;
  onClose: () => void;
}

export function PasswordDialog({ title, askCurrent, onClose }: PasswordDialogProps) {
  const [current, setCurrent] = useState('');
  const [next, setNext] = useState('');
  const [repeat, setRepeat] = useState('');
  const [working, setWorking] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const submit = async (e?: FormEvent) => {
    e?.preventDefault();
    if (working || next === '') return;
    if (next !== repeat) return setError('Las contraseñas nuevas no coinciden');
    setWorking(true);
    setError(null);
    try {
      await changePassword(current, next);
      useAppStore.getState().toast('Contraseña cambiada', 'ok');
      onClose();
    } catch (err) {
      setError(errorText(err));
      setWorking(false);
    }
  };

  const field = (label: string, value: string, set: (v: string) => void, placeholder?: string) => (
    <TextField label={label} type="password" autoComplete="off" placeholder={placeholder} value={value} onText={set} />
  );

  return (
    <Modal
      title={title}
      width={400}
      onClose={onClose}
      footer={<DialogFooter onCancel={onClose} onConfirm={() => void submit()} disabled={working || next === ''} />}
    >
      <form onSubmit={(e) => void submit(e)} style={{ display: 'flex', flexDirection: 'column', gap: 12 }}>
        {error && (
          <div className="banner danger" role="alert">
            {error}
          </div>
        )}
        {askCurrent && field('Contraseña actual', current, setCurrent)}
        {field('Contraseña nueva', next, setNext, 'Mínimo 8 caracteres')}
        {field('Repetir contraseña nueva', repeat, setRepeat)}
        <button type="submit" hidden />
      </form>
    </Modal>
  );
}
