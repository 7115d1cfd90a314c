import type { ReactNode } from 'react';
import { Icon } from './Icon';
import type { IconName } from './icons';

export interface EmptyStateProps {
  icon?: IconName;
  title?: ReactNode;
  body?: ReactNode;
  action?: ReactNode;
}

export function EmptyState({ icon, title, body, action }: EmptyStateProps) {
  return (
    <div style={{ display: 'flex', flexDirection: 'column', alignItems: 'center', textAlign: 'center', gap: 10, padding: 32 }}>
      {icon && (
        <div style={{ width: 40, height: 40, borderRadius: 10, background: 'var(--card)', display: 'grid', placeItems: 'center' }}>
          <Icon name={icon} size={20} style={{ color: 'var(--muted)' }} />
        </div>
      )}
      {title && <div style={{ fontSize: 15, fontWeight: 600 }}>{title}</div>}
      {body && <div style={{ color: 'var(--muted)', fontSize: 13, maxWidth: 380 }}>{body}</div>}
      {action && <div style={{ marginTop: 6 }}>{action}</div>}
    </div>
  );
}
