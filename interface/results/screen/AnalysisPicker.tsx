import type { Analysis } from '../../projects/types';
import { DropdownMenu } from '../../ground/kit/DropdownMenu';
import { Icon } from '../../ground/kit/Icon';
import { pickerDescription } from './screenModel';

interface AnalysisPickerProps {
  prefix?: 'A' | 'B';
  current: Analysis;
  list: readonly Analysis[];
  /** The analysis the other picker shows; never offered here. */
  other?: string | null;
  onPick: (id: string) => void;
}

export function AnalysisPicker({ prefix, current, list, other, onPick }: AnalysisPickerProps) {
  const items = list
    .filter((a) => a.id !== other)
    .map((a) => ({
      label: `${a.name} — ${pickerDescription(a)}`,
      icon: a.id === current.id ? ('check' as const) : undefined,
      inset: a.id !== current.id,
      onSelect: () => onPick(a.id),
    }));
  return (
    <DropdownMenu
      items={items}
      trigger={(toggle, open) => (
        <button type="button" className="btn rs-picker" aria-haspopup="menu" aria-expanded={open} onClick={toggle} data-picker={prefix ?? 'A'}>
          <span className="rs-picker-name">
            {prefix && <span className="rs-tag">{prefix}</span>}
            <span className="ellipsis">{current.name}</span>
            <Icon name="chevronDown" size={13} />
          </span>
          <span className="rs-picker-desc ellipsis">{pickerDescription(current)}</span>
        </button>
      )}
    />
  );
}
