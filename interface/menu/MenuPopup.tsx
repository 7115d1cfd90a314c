import { Icon } from '../ground/kit';
import { isAction, type MenuEntry } from './types';

interface MenuPopupProps {
  label: string;
  items: MenuEntry[];
  active: number | null;
  left: number;
  top: number;
  onActive: (index: number | null) => void;
  onChoose: (index: number) => void;
}

export function MenuPopup({ label, items, active, left, top, onActive, onChoose }: MenuPopupProps) {
  return (
    <div role="menu" aria-label={label} className="menubar-pop" style={{ left, top }} onMouseLeave={() => onActive(null)}>
      {items.map((entry, i) => {
        if (entry === 'sep') return <div key={i} className="menubar-sep" role="separator" />;
        if (!isAction(entry))
          return (
            <div key={i} className="menubar-section">
              {entry.section}
            </div>
          );
        const checkable = entry.checked !== undefined;
        return (
          <button
            key={i}
            type="button"
            role={checkable ? 'menuitemcheckbox' : 'menuitem'}
            aria-checked={checkable ? entry.checked : undefined}
            aria-disabled={entry.disabled || undefined}
            disabled={entry.disabled}
            tabIndex={-1}
            className={`menubar-item${active === i ? ' active' : ''}`}
            onMouseDown={(e) => e.preventDefault()}
            onMouseEnter={() => onActive(entry.disabled ? null : i)}
            onClick={() => onChoose(i)}
          >
            <span className="menubar-check">{entry.checked && <Icon name="check" size={13} />}</span>
            <span className="ellipsis">{entry.label}</span>
            {entry.shortcut && <span className="menubar-shortcut">{entry.shortcut}</span>}
          </button>
        );
      })}
    </div>
  );
}
