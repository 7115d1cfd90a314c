import { useCallback, useLayoutEffect, useRef, useState, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { dropdownPosition } from './dropdownPosition';
import { Icon } from './Icon';
import type { IconName } from './icons';
import { Kbd } from './Kbd';
import { useDismiss } from './useDismiss';

export interface MenuItem {
  label: ReactNode;
  icon?: IconName;
  onSelect?: () => void;
  disabled?: boolean;
  danger?: boolean;
  inset?: boolean;
  shortcut?: ReactNode;
}

export type MenuEntry = MenuItem | 'sep';

export interface DropdownMenuProps {
  trigger: (toggle: () => void, isOpen: boolean) => ReactNode;
  items: MenuEntry[];
  align?: 'left' | 'right';
  header?: ReactNode;
  block?: boolean;
}

const OFF_SCREEN = { left: -9999, top: -9999 };

export function DropdownMenu({ trigger, items, align = 'left', header, block }: DropdownMenuProps) {
  const [open, setOpen] = useState(false);
  const [pos, setPos] = useState(OFF_SCREEN);
  const wrapRef = useRef<HTMLDivElement>(null);
  const menuRef = useRef<HTMLDivElement>(null);
  const toggle = useCallback(() => setOpen((o) => !o), []);

  useLayoutEffect(() => {
    if (!open) {
      setPos(OFF_SCREEN);
      return;
    }
    const t = wrapRef.current!.getBoundingClientRect();
    const m = menuRef.current?.getBoundingClientRect();
    const size = m && m.width > 0 ? { width: m.width, height: m.height } : { width: 200, height: 0 };
    setPos(dropdownPosition(t, size, { width: window.innerWidth, height: window.innerHeight }, align));
  }, [open, align]);

  useDismiss(open, () => setOpen(false), [menuRef, wrapRef]);

  return (
    <div ref={wrapRef} style={block ? { display: 'block', width: '100%' } : { display: 'inline-block' }}>
      {trigger(toggle, open)}
      {open &&
        createPortal(
          <div ref={menuRef} role="menu" className="menu" style={{ left: pos.left, top: pos.top }}>
            {header}
            {items.map((item, i) =>
              item === 'sep' ? (
                <div key={i} className="menu-sep" role="separator" />
              ) : (
                <button
                  key={i}
                  type="button"
                  role="menuitem"
                  className={`menu-item${item.danger ? ' danger' : ''}`}
                  disabled={item.disabled}
                  onClick={() => {
                    setOpen(false);
                    item.onSelect?.();
                  }}
                >
                  {item.icon ? <Icon name={item.icon} size={15} className="menu-icon" /> : item.inset && <span style={{ width: 15, flex: 'none' }} />}
                  <span className="ellipsis" style={{ flex: 1 }}>
                    {item.label}
                  </span>
                  {item.shortcut && <Kbd>{item.shortcut}</Kbd>}
                </button>
              ),
            )}
          </div>,
          document.body,
        )}
    </div>
  );
}
