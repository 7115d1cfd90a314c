import { useEffect, useId, useState, type ReactNode } from 'react';
import { formatMicronsInput, micronsError, parseMicrons } from './calibrationModel';

export interface ValueBoxProps {
  title: ReactNode;
  detail: ReactNode;
  fieldLabel: string;
  placeholder: string;
  /** The value in the record; the field follows it when it changes. */
  value: number | null | undefined;
  onSave: (value: number) => void;
  onClear?: () => void;
  clearTitle?: string;
  disabled?: boolean;
  /** Reports the field's parsed text, for actions outside the box. */
  onText?: (parsed: number | null) => void;
}

export function ValueBox({ title, detail, fieldLabel, placeholder, value, onSave, onClear, clearTitle, disabled, onText }: ValueBoxProps) {
  const id = useId();
  const [text, setText] = useState(() => formatMicronsInput(value));
  useEffect(() => setText(formatMicronsInput(value)), [value]);
  const parsed = parseMicrons(text);
  useEffect(() => onText?.(parsed), [parsed, onText]);
  const error = micronsError(text);
  return (
    <div className="cal-box">
      <div className="cal-box-title">{title}</div>
      <div className="cal-box-detail">{detail}</div>
      <div className="cal-field">
        <input
          className="input"
          aria-label={fieldLabel}
          aria-invalid={error !== null}
          aria-describedby={error ? id : undefined}
          inputMode="decimal"
          placeholder={placeholder}
          value={text}
          disabled={disabled}
          onChange={(e) => setText(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === 'Enter' && parsed !== null && !disabled) onSave(parsed);
          }}
        />
        <span className="muted">µm/px</span>
        <button
          type="button"
          className="btn btn-primary btn-sm"
          disabled={parsed === null || disabled}
          onClick={() => parsed !== null && onSave(parsed)}
        >
          Guardar
        </button>
        {onClear && (
          <button type="button" className="btn btn-sm" title={clearTitle} disabled={disabled} onClick={onClear}>
            Quitar
          </button>
        )}
      </div>
      {error && (
        <p id={id} className="cal-error" role="alert">
          {error}
        </p>
      )}
    </div>
  );
}
