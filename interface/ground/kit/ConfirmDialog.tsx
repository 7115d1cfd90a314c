import { useState, type ReactNode } from 'react';
import { DialogFooter } from './DialogFooter';
import { Modal } from './Modal';
import { TextField } from './TextField';

export interface ConfirmDialogProps {
  title: ReactNode;
  body: ReactNode;
  confirmLabel: string;
  danger?: boolean;
  requireText?: string;
  onConfirm: () => void;
  onClose: () => void;
}

export function confirmTextMatches(typed: string, required: string): boolean {
  return typed.trim() === required.trim();
}

export function ConfirmDialog({ title, body, confirmLabel, danger, requireText, onConfirm, onClose }: ConfirmDialogProps) {
  const [typed, setTyped] = useState('');
  const enabled = requireText === undefined || confirmTextMatches(typed, requireText);
  const confirm = () => {
    if (!enabled) return;
    onConfirm();
    onClose();
  };
  const footer = (
    <DialogFooter
      onCancel={onClose}
      onConfirm={confirm}
      confirmLabel={confirmLabel}
      disabled={!enabled}
      danger={danger}
      autoFocus={!danger ? 'confirm' : requireText === undefined ? 'cancel' : undefined}
    />
  );
  return (
    <Modal title={title} onClose={onClose} width={400} footer={footer}>
      <div style={{ color: 'var(--muted)', fontSize: 13 }}>{body}</div>
      {requireText !== undefined && (
        <TextField
          id="confirm-text"
          label={
            <>
              Para confirmar, escribí <b>{requireText}</b>
            </>
          }
          value={typed}
          autoFocus={danger}
          onText={setTyped}
          onEnter={confirm}
        />
      )}
    </Modal>
  );
}
