import type { CSSProperties } from 'react';
import { GoogleIcon } from './GoogleIcon';
import { ICON_PATHS, type IconName } from './icons';

export interface IconProps {
  name: IconName;
  size?: number;
  stroke?: number;
  style?: CSSProperties;
  className?: string;
}

const TALLY_DOTS: [number, number][] = [
  [6, 6],
  [18, 6],
  [12, 12],
  [6, 18],
  [18, 18],
];

export function Icon({ name, size = 16, stroke = 1.6, style, className }: IconProps) {
  const drawing = ICON_PATHS[name];
  if (drawing === 'google') return <GoogleIcon size={size} style={style} className={className} />;
  if (drawing === 'tally') {
    return (
      <svg width={size} height={size} viewBox="0 0 24 24" fill="currentColor" aria-hidden="true" style={style} className={className}>
        {TALLY_DOTS.map(([cx, cy]) => (
          <circle key={`${cx}-${cy}`} cx={cx} cy={cy} r={2.2} />
        ))}
      </svg>
    );
  }
  const Drawing = drawing;
  return (
    <Drawing size={size} strokeWidth={stroke} strokeLinecap="round" strokeLinejoin="round" aria-hidden="true" style={style} className={className} />
  );
}
