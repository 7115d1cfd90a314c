import { TextField, type TextFieldProps } from '../../ground/kit/TextField';

/** An amount in US dollars typed as text, with its label and hints below. */
export function UsdField(props: Omit<TextFieldProps, 'unit'> & { id: string; label: string }) {
  return <TextField inputMode="decimal" unit={<span className="muted">US$</span>} {...props} />;
}
