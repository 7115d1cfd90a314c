import { useState } from 'react';
import { parsePriceText, priceText } from './priceTable';

export interface PriceInputProps {
  value: number | undefined;
  label: string;
  onCommit: (value: number) => void;
}

/** Typed text stays local until the field is left; only a valid price reaches the settings. */
export function PriceInput({ value, label, onCommit }: PriceInputProps) {
  const [typed, setTyped] = useState<string | null>(null);
  const commit = () => {
    if (typed === null) return;
    const parsed = parsePriceText(typed);
    if (parsed !== undefined) onCommit(parsed);
    setTyped(null);
  };
  return (
    <input
      className="input num"
      aria-label={label}
      inputMode="decimal"
      placeholder="–"
      spellCheck={false}
      value={typed ?? priceText(value)}
      style={{ width: 96, height: 28 }}
      onChange={(e) => setTyped(e.target.value)}
      onBlur={commit}
      onKeyDown={(e) => {
        if (e.key === 'Enter') commit();
      }}
    />
  );
}
