import { useState, type ReactNode } from 'react';
import { Modal } from './Modal';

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
    <>
      <button type="button" className="btn" onClick={onClose} autoFocus={danger && requireText === undefined}>
        Cancelar
      </button>
      <button
        type="button"
        className={`btn btn-primary${danger ? ' btn-danger' : ''}`}
        disabled={!enabled}
        onClick={confirm}
        autoFocus={!danger}
      >
        {confirmLabel}
      </button>
    </>
  );
  return (
    <Modal title={title} onClose={onClose} width={400} footer={footer}>
      <div style={{ color: 'var(--muted)', fontSize: 13 }}>{body}</div>
      {requireText !== undefined && (
        <div className="field">
          <label className="field-label" htmlFor="confirm-text">
            Para confirmar, escribí <b>{requireText}</b>
          </label>
          <input
            id="confirm-text"
            className="input"
            value={typed}
            autoFocus={danger}
            onChange={(e) => setTyped(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === 'Enter') confirm();
            }}
          />
        </div>
      )}
    </Modal>
  );
}
