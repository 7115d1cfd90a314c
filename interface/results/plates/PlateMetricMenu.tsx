// The choice of what the heat map colours: all cells, one label's cells, or its share.

import type { Label } from '../../projects/types';
import { ColorDot } from '../../ground/kit/ColorDot';
import { DropdownMenu, type MenuEntry } from '../../ground/kit/DropdownMenu';
import { Icon } from '../../ground/kit/Icon';
import { TOTAL_METRIC, plateMetricColor, plateMetricLabel, sameMetric, type PlateMetric } from './wells';

export interface PlateMetricMenuProps {
  metric: PlateMetric;
  labels: readonly Label[];
  onChange: (metric: PlateMetric) => void;
}

export function PlateMetricMenu({ metric, labels, onChange }: PlateMetricMenuProps) {
  const entry = (m: PlateMetric): MenuEntry => ({
    label: plateMetricLabel(m, labels),
    icon: sameMetric(m, metric) ? 'check' : undefined,
    inset: !sameMetric(m, metric),
    onSelect: () => onChange(m),
  });
  const items: MenuEntry[] = [entry(TOTAL_METRIC)];
  if (labels.length > 0) {
    items.push('sep');
    for (const l of labels) items.push(entry({ kind: 'count', labelId: l.id }));
    items.push('sep');
    for (const l of labels) items.push(entry({ kind: 'pct', labelId: l.id }));
  }
  return (
    <DropdownMenu
      items={items}
      trigger={(toggle) => (
        <button type="button" className="btn btn-sm" data-plate-metric onClick={toggle}>
          {metric.kind !== 'total' && <ColorDot color={plateMetricColor(metric, labels)} round />}
          {plateMetricLabel(metric, labels)}
          <Icon name="chevronDown" size={12} />
        </button>
      )}
    />
  );
}
