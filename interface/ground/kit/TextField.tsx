import { type InputHTMLAttributes, type ReactNode, useId } from 'react';

export interface TextFieldProps extends Omit<InputHTMLAttributes<HTMLInputElement>, 'onChange' | 'value'> {
  label: ReactNode;
  value: string;
  onText: (text: string) => void;
  /** Enter in the field, as the dialog's main button. */
  onEnter?: () => void;
  hint?: ReactNode;
  /** Shown on the input's line before it, such as a currency. */
  unit?: ReactNode;
  invalid?: boolean;
  /** Below the input: a message, a datalist. */
  children?: ReactNode;
}

/** A labelled one-line text input with its hint below. */
export function TextField({ label, value, onText, onEnter, hint, unit, invalid, children, id, className, style, ...input }: TextFieldProps) {
  const ownId = useId();
  const inputId = id ?? ownId;
  const field = (
    <input
      id={inputId}
      className={className ?? 'input'}
      value={value}
      aria-invalid={invalid}
      style={invalid ? { ...style, borderColor: 'var(--danger)' } : style}
      onChange={(e) => onText(e.target.value)}
      onKeyDown={
        onEnter
          ? (e) => {
              if (e.key === 'Enter') onEnter();
            }
          : undefined
      }
      {...input}
    />
  );
  return (
    <div className="field">
      <label className="field-label" htmlFor={inputId}>
        {label}
      </label>
      {unit === undefined ? (
        field
      ) : (
        <div style={{ display: 'flex', alignItems: 'center', gap: 6 }}>
          {unit}
          {field}
        </div>
      )}
      {hint && <div className="field-hint">{hint}</div>}
      {children}
    </div>
  );
}
