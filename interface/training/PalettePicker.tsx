import { useEffect, useRef } from 'react';
import { LABEL_PALETTE } from '../projects/record';

/** The ten label colours; the current one ringed. */
export function PalettePicker({ current, onPick, onClose }: { current: string; onPick: (color: string) => void; onClose?: () => void }) {
  const ref = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (!onClose) return;
    const away = (e: PointerEvent) => {
      if (ref.current && !ref.current.contains(e.target as Node)) onClose();
    };
    window.addEventListener('pointerdown', away, true);
    return () => window.removeEventListener('pointerdown', away, true);
  }, [onClose]);
  return (
    <div ref={ref} className={onClose ? 'tr-palette floating' : 'tr-palette'} role="group" aria-label="Colores" onClick={(e) => e.stopPropagation()}>
      {LABEL_PALETTE.map((color) => (
        <button
          key={color}
          type="button"
          className={color === current.toLowerCase() ? 'tr-swatch current' : 'tr-swatch'}
          title={color}
          aria-label={`Color ${color}`}
          aria-pressed={color === current.toLowerCase()}
          style={{ background: color }}
          onClick={() => onPick(color)}
        />
      ))}
    </div>
  );
}
