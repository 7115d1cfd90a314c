import type { InputHTMLAttributes, ReactNode } from 'react';

interface UsdFieldProps extends Omit<InputHTMLAttributes<HTMLInputElement>, 'onChange'> {
  id: string;
  label: string;
  invalid?: boolean;
  onText: (text: string) => void;
  children?: ReactNode;
}

/** An amount in US dollars typed as text, with its label and hints below. */
export function UsdField({ id, label, invalid, onText, children, ...input }: UsdFieldProps) {
  return (
    <div className="field">
      <label className="field-label" htmlFor={id}>
        {label}
      </label>
      <div style={{ display: 'flex', alignItems: 'center', gap: 6 }}>
        <span className="muted">US$</span>
        <input
          id={id}
          className="input"
          inputMode="decimal"
          aria-invalid={invalid}
          style={invalid ? { borderColor: 'var(--danger)' } : undefined}
          onChange={(e) => onText(e.target.value)}
          {...input}
        />
      </div>
      {children}
    </div>
  );
}
