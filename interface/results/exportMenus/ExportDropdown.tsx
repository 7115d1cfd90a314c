// The drop-down of export kinds: titled groups of items, each with an icon, a label and a hint.

import { useLayoutEffect, useRef, useState, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { dropdownPosition } from '../../ground/kit/dropdownPosition';
import { Icon } from '../../ground/kit/Icon';
import type { IconName } from '../../ground/kit/icons';
import { useDismiss } from '../../ground/kit/useDismiss';
import './exportMenus.css';

export interface ExportItem<K extends string> {
  kind: K;
  icon: IconName;
  label: string;
  hint: string;
}

export interface ExportGroup<K extends string> {
  title: string;
  items: ExportItem<K>[];
}

export const MENU_WIDTH = 290;
const OFF_SCREEN = { left: -9999, top: -9999 };

export function ExportDropdown<K extends string>({
  groups,
  onChoose,
  trigger,
}: {
  groups: ExportGroup<K>[];
  onChoose: (kind: K) => void;
  trigger: (toggle: () => void, open: boolean) => ReactNode;
}) {
  const [open, setOpen] = useState(false);
  const [pos, setPos] = useState(OFF_SCREEN);
  const wrapRef = useRef<HTMLDivElement>(null);
  const menuRef = useRef<HTMLDivElement>(null);

  useLayoutEffect(() => {
    if (!open) {
      setPos(OFF_SCREEN);
      return;
    }
    const height = menuRef.current?.getBoundingClientRect().height ?? 0;
    const viewport = { width: window.innerWidth, height: window.innerHeight };
    setPos(dropdownPosition(wrapRef.current!.getBoundingClientRect(), { width: MENU_WIDTH, height }, viewport, 'right'));
  }, [open]);

  useDismiss(open, () => setOpen(false), [menuRef, wrapRef]);

  return (
    <div ref={wrapRef} style={{ display: 'inline-block' }}>
      {trigger(() => setOpen((o) => !o), open)}
      {open &&
        createPortal(
          <div ref={menuRef} role="menu" className="menu xm-menu" style={{ left: pos.left, top: pos.top }}>
            {groups.map((group, g) => (
              <div key={group.title} role="group" aria-label={group.title}>
                {g > 0 && <div className="menu-sep" role="separator" />}
                <div className="xm-group-title">{group.title}</div>
                {group.items.map((item) => (
                  <button
                    key={item.kind}
                    type="button"
                    role="menuitem"
                    className="menu-item xm-item"
                    onClick={() => {
                      setOpen(false);
                      onChoose(item.kind);
                    }}
                  >
                    <Icon name={item.icon} size={15} className="menu-icon" />
                    <span className="xm-text">
                      <span>{item.label}</span>
                      <span className="xm-hint">{item.hint}</span>
                    </span>
                  </button>
                ))}
              </div>
            ))}
          </div>,
          document.body,
        )}
    </div>
  );
}
