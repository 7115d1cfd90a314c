import type { CSSProperties, ReactNode } from 'react';

export interface StatCardProps {
  label: ReactNode;
  value: ReactNode;
  detail?: ReactNode;
  color?: string;
  style?: CSSProperties;
}

export function StatCard({ label, value, detail, color, style }: StatCardProps) {
  return (
    <div style={{ background: 'var(--card)', borderRadius: 12, padding: '12px 14px', minWidth: 0, ...style }}>
      <div style={{ display: 'flex', alignItems: 'center', gap: 6, color: 'var(--muted)', fontSize: 12 }}>
        {color && <span style={{ width: 8, height: 8, borderRadius: '50%', background: color, flex: 'none' }} />}
        <span className="ellipsis">{label}</span>
      </div>
      <div style={{ fontSize: 24, fontWeight: 600, fontVariantNumeric: 'tabular-nums', marginTop: 4 }}>{value}</div>
      {detail && <div style={{ color: 'var(--muted)', fontSize: 11, marginTop: 2 }}>{detail}</div>}
    </div>
  );
}
