import { useId, useState } from 'react';

export interface DisplaySliderProps {
  label: string;
  min: number;
  max: number;
  value: number;
  onChange: (value: number) => void;
  /** Double-click: back to this position. */
  resetTo: number;
  /** The text beside the label; the position itself when absent. */
  format?: (value: number) => string;
}

/**
 * A range slider that keeps its own position while the user changes it. Values read back from the
 * settings are rounded (windows are whole numbers, gamma has two decimals) and can land one step
 * off; a slider bound to them would stall under arrow keys.
 */
export function DisplaySlider({ label, min, max, value, onChange, resetTo, format }: DisplaySliderProps) {
  const id = useId();
  const [own, setOwn] = useState<number | null>(null);
  const shown = own ?? value;
  const change = (v: number) => {
    setOwn(v);
    onChange(v);
  };
  return (
    <div className="dp-slider">
      <label htmlFor={id}>
        <span>{label}</span>
        <span className="num">{format ? format(shown) : shown}</span>
      </label>
      <input
        id={id}
        type="range"
        min={min}
        max={max}
        step={1}
        value={shown}
        onChange={(e) => change(Number(e.target.value))}
        onBlur={() => setOwn(null)}
        onDoubleClick={() => change(resetTo)}
      />
    </div>
  );
}
