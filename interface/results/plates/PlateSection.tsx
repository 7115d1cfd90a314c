// The plate on the results screen: the heat map and a table of wells; a well opens its
// first analysed image.

import { useMemo, useState } from 'react';
import type { Analysis, Label } from '../../projects/types';
import { formatInt } from '../../ground/format';
import { ResultSection } from '../charts/ResultSection';
import { NO_LABEL_ID } from '../summary/labels';
import { PlateHeatmap } from './PlateHeatmap';
import { PlateMetricMenu } from './PlateMetricMenu';
import { TOTAL_METRIC, formatWellValue, labelCount, sortWells, wellMetricValue, wellStats, type PlateMetric } from './wells';
import './plates.css';

export interface PlateSectionProps {
  analysis: Analysis;
  /** The summary's labels; "Sin etiqueta" is left out. */
  labels: readonly Label[];
  onOpenImage: (imageId: string) => void;
}

export function PlateSection({ analysis, labels: summaryLabels, onOpenImage }: PlateSectionProps) {
  const labels = useMemo(() => summaryLabels.filter((l) => l.id !== NO_LABEL_ID), [summaryLabels]);
  const stats = useMemo(() => wellStats(analysis.images), [analysis.images]);
  const wells = useMemo(() => sortWells(stats.keys()), [stats]);
  const [metric, setMetric] = useState<PlateMetric>(TOTAL_METRIC);
  const [selected, setSelected] = useState<string | null>(null);
  if (!analysis.plate) return null;
  const format = analysis.plate.format;

  const open = (well: string) => {
    setSelected(well);
    const first = stats.get(well)?.images.find((i) => i.status === 'done' || i.status === 'error');
    if (first) onOpenImage(first.id);
  };

  return (
    <ResultSection
      title={`Placa de ${format} pocillos`}
      detail="Clic en un pocillo para abrir su imagen"
      actions={<PlateMetricMenu metric={metric} labels={labels} onChange={setMetric} />}
    >
      <div className="pl-section">
        <PlateHeatmap format={format} stats={stats} metric={metric} labels={labels} selected={selected} onSelect={open} />
        <div className="pl-table-wrap scroll">
          <table className="table pl-table" data-plate-table>
            <thead>
              <tr>
                <th>Pocillo</th>
                <th className="r">Imágenes</th>
                {labels.map((l) => (
                  <th key={l.id} className="r">
                    {l.name}
                  </th>
                ))}
                <th className="r">Total</th>
                {metric.kind === 'pct' && <th className="r">%</th>}
              </tr>
            </thead>
            <tbody>
              {wells.map((well) => {
                const s = stats.get(well)!;
                const analysed = s.done.length > 0;
                return (
                  <tr key={well} className={`clickable${selected === well ? ' selected' : ''}`} data-well-row={well} onClick={() => open(well)}>
                    <td>
                      <b>{well}</b>
                    </td>
                    <td className="r num">
                      {formatInt(s.done.length)}
                      {s.done.length < s.images.length && <span className="faint"> / {formatInt(s.images.length)}</span>}
                    </td>
                    {labels.map((l) => (
                      <td key={l.id} className="r num">
                        {analysed ? formatInt(labelCount(s, l.id)) : '–'}
                      </td>
                    ))}
                    <td className="r num">
                      <b>{analysed ? formatInt(s.total) : '–'}</b>
                    </td>
                    {metric.kind === 'pct' && <td className="r num">{formatWellValue(metric, wellMetricValue(s, metric))}</td>}
                  </tr>
                );
              })}
            </tbody>
          </table>
        </div>
      </div>
    </ResultSection>
  );
}
