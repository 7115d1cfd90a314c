import type { ReactNode } from 'react';

export interface DialogFooterProps {
  onCancel: () => void;
  onConfirm: () => void;
  /** The main button's text. */
  confirmLabel?: ReactNode;
  disabled?: boolean;
  danger?: boolean;
  /** Focus on the main button, or on Cancelar where a slip would cost the user. */
  autoFocus?: 'confirm' | 'cancel';
  /** Buttons before Cancelar, such as Eliminar pushed to the left. */
  before?: ReactNode;
}

/** Cancelar and the dialog's main button, for a Modal's footer. */
export function DialogFooter({ onCancel, onConfirm, confirmLabel = 'Guardar', disabled, danger, autoFocus, before }: DialogFooterProps) {
  return (
    <>
      {before}
      <button type="button" className="btn" onClick={onCancel} autoFocus={autoFocus === 'cancel'}>
        Cancelar
      </button>
      <button
        type="button"
        className={`btn btn-primary${danger ? ' btn-danger' : ''}`}
        disabled={disabled}
        autoFocus={autoFocus === 'confirm'}
        onClick={onConfirm}
      >
        {confirmLabel}
      </button>
    </>
  );
}
