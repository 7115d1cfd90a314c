import { useState, type ReactNode } from 'react';
import { Icon } from '../../ground/kit/Icon';
import type { IconName } from '../../ground/kit/icons';

export interface SidebarItemProps {
  label: string;
  title?: string;
  icon?: IconName;
  lead?: ReactNode;
  trailing?: ReactNode;
  active?: boolean;
  collapsed?: boolean;
  onClick?: () => void;
}

export function SidebarItem({ label, title, icon, lead, trailing, active, collapsed, onClick }: SidebarItemProps) {
  const [hover, setHover] = useState(false);
  const tooltip = title && (collapsed || title.length > label.length) ? title : undefined;
  return (
    <button
      type="button"
      aria-label={label}
      aria-current={active ? 'page' : undefined}
      title={tooltip}
      onClick={onClick}
      onMouseEnter={() => setHover(true)}
      onMouseLeave={() => setHover(false)}
      style={{
        display: 'flex',
        alignItems: 'center',
        justifyContent: collapsed ? 'center' : 'flex-start',
        gap: 10,
        width: '100%',
        height: 34,
        padding: collapsed ? 0 : '0 10px',
        border: 'none',
        borderRadius: 7,
        cursor: 'pointer',
        fontSize: 12.5,
        fontWeight: active ? 600 : 400,
        background: active ? 'var(--accent-soft)' : hover ? 'var(--hover)' : 'transparent',
        color: active ? 'var(--accent)' : hover ? 'var(--text)' : 'var(--muted)',
        flex: 'none',
      }}
    >
      {lead ?? (icon && <Icon name={icon} size={18} style={{ flex: 'none' }} />)}
      {!collapsed && (
        <>
          <span className="ellipsis" style={{ flex: 1, textAlign: 'left' }}>
            {label}
          </span>
          {hover && trailing}
        </>
      )}
    </button>
  );
}
