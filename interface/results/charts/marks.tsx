// Small marks the charts and tables share: swatches, the hatch that stands for analysis B,
// the difference display and the rate bar.

import { clampRate, differenceText, trendOf } from './geometry';

/** Stripes rotated 45°, every 5 px, 2.5 px wide in the card colour, over the label colour. */
export const HATCH = 'repeating-linear-gradient(45deg, var(--card) 0 2.5px, transparent 2.5px 5px)';

export function Swatch({ color, hatched, size = 10 }: { color: string; hatched?: boolean; size?: number }) {
  return (
    <span
      aria-hidden="true"
      style={{
        display: 'inline-block',
        flex: 'none',
        width: size,
        height: size,
        borderRadius: 3,
        background: hatched ? `${HATCH}, ${color}` : color,
      }}
    />
  );
}

/** The SVG pattern behind B's bars; `id` must be unique in the page. */
export function HatchPattern({ id }: { id: string }) {
  return (
    <defs>
      <pattern id={id} patternUnits="userSpaceOnUse" width={5} height={5} patternTransform="rotate(45)">
        <line x1={0} y1={0} x2={0} y2={5} style={{ stroke: 'var(--card)' }} strokeWidth={2.5} />
      </pattern>
    </defs>
  );
}

export function Difference({ value, fraction, format }: { value: number; fraction?: number; format?: (n: number) => string }) {
  const trend = trendOf(value);
  return (
    <span className={`rs-diff${trend === 'flat' ? ' muted' : ''}`} data-trend={trend}>
      {trend !== 'flat' && <Arrow up={trend === 'up'} />}
      {differenceText(value, fraction, format)}
    </span>
  );
}

function Arrow({ up }: { up: boolean }) {
  return (
    <svg width={9} height={9} viewBox="0 0 10 10" aria-hidden="true" style={{ flex: 'none' }}>
      <path d={up ? 'M5 1 9 6H6v3H4V6H1z' : 'M5 9 1 4h3V1h2v3h3z'} fill="currentColor" />
    </svg>
  );
}

export function RateBar({ rate, color }: { rate: number; color: string }) {
  return (
    <div className="rs-rate" role="presentation">
      <div style={{ width: `${clampRate(rate) * 100}%`, background: color }} />
    </div>
  );
}

/** A label's colour dot and name, as table cells show them. */
export function LabelName({ name, color }: { name: string; color: string }) {
  return (
    <span style={{ display: 'inline-flex', alignItems: 'center', gap: 6 }}>
      <span className="dot" style={{ background: color }} />
      {name}
    </span>
  );
}
