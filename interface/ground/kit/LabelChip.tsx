import type { CSSProperties, ReactNode } from 'react';
import { ColorDot } from './ColorDot';
import { Kbd } from './Kbd';

export interface LabelChipProps {
  label: { name: string; color: string };
  shortcut?: ReactNode;
  active?: boolean;
  onClick?: () => void;
  size?: 'sm' | 'md';
  style?: CSSProperties;
}

export function LabelChip({ label, shortcut, active, onClick, size = 'md', style }: LabelChipProps) {
  const chipStyle: CSSProperties = {
    display: 'inline-flex',
    alignItems: 'center',
    gap: size === 'sm' ? 5 : 7,
    padding: size === 'sm' ? '2px 8px' : '4px 10px',
    borderRadius: 999,
    border: `1px solid ${active ? label.color : 'var(--line2)'}`,
    background: active ? 'var(--card)' : 'transparent',
    fontWeight: active ? 500 : 400,
    fontSize: size === 'sm' ? 11.5 : 12.5,
    color: 'var(--text)',
    whiteSpace: 'nowrap',
    ...style,
  };
  const content = (
    <>
      <ColorDot color={label.color} size={8} round />
      <span>{label.name}</span>
      {shortcut !== undefined && shortcut !== null && <Kbd>{shortcut}</Kbd>}
    </>
  );
  return onClick ? (
    <button type="button" style={{ ...chipStyle, cursor: 'pointer', font: 'inherit', fontSize: chipStyle.fontSize }} onClick={onClick}>
      {content}
    </button>
  ) : (
    <span style={chipStyle}>{content}</span>
  );
}
