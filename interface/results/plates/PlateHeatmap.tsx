// A plate drawn as round wells coloured by a metric, with its legend.

import { useMemo } from 'react';
import type { Label } from '../../projects/types';
import { pluralize } from '../../ground/format';
import {
  PLATE_FORMATS,
  ROW_LETTERS,
  formatWellValue,
  heatFraction,
  heatIntensity,
  labelCount,
  plateMetricColor,
  plateMetricLabel,
  wellMetricValue,
  wellName,
  type PlateFormat,
  type PlateMetric,
  type WellStats,
} from './wells';
import './plates.css';

export interface PlateHeatmapProps {
  format: PlateFormat;
  stats: ReadonlyMap<string, WellStats>;
  metric: PlateMetric;
  labels: readonly Label[];
  selected: string | null;
  onSelect: (well: string) => void;
}

const GEOMETRY: Record<PlateFormat, { cell: number; gap: number }> = { 96: { cell: 34, gap: 4 }, 384: { cell: 19, gap: 2 } };
const TEXT_MIN_CELL = 30;
const WHITE_TEXT_ABOVE = 55;
const LEGEND_WIDTH = 120;

export const mixColor = (color: string, percent: number) => `color-mix(in srgb, ${color} ${percent.toFixed(1)}%, transparent)`;

/** The hover text of a well, one line each. */
export function wellHoverLines(well: string, stats: WellStats | undefined, metric: PlateMetric, labels: readonly Label[]): string[] {
  if (!stats || stats.images.length === 0) return [`${well} · sin imágenes`];
  const lines = [`${well} · ${pluralize(stats.images.length, 'imagen', 'imágenes')}`];
  lines.push(`${plateMetricLabel(metric, labels)}: ${formatWellValue(metric, wellMetricValue(stats, metric))}`);
  if (stats.done.length > 0) {
    lines.push(`Total: ${pluralize(stats.total, 'célula', 'células')}`);
    for (const l of labels) {
      const n = labelCount(stats, l.id);
      if (n > 0) lines.push(`${l.name}: ${n}`);
    }
  } else lines.push('Sin analizar');
  if (stats.errors.length > 0) lines.push(pluralize(stats.errors.length, 'imagen con error', 'imágenes con error'));
  return lines;
}

function cellText(metric: PlateMetric, value: number): string {
  if (metric.kind === 'pct') return String(Math.round(value * 100));
  return value > 999 ? '999+' : String(value);
}

export function PlateHeatmap({ format, stats, metric, labels, selected, onSelect }: PlateHeatmapProps) {
  const { rows, cols } = PLATE_FORMATS[format];
  const { cell, gap } = GEOMETRY[format];
  const color = plateMetricColor(metric, labels);
  const range = useMemo(() => {
    let min = Infinity;
    let max = -Infinity;
    for (const s of stats.values()) {
      const v = wellMetricValue(s, metric);
      if (v === null || !Number.isFinite(v)) continue;
      min = Math.min(min, v);
      max = Math.max(max, v);
    }
    return Number.isFinite(min) ? { min, max } : null;
  }, [stats, metric]);

  const template = `18px repeat(${cols}, ${cell}px)`;
  return (
    <div className="pl-heatmap">
      <div role="grid" aria-label={`Placa de ${format} pocillos`} className="pl-grid" style={{ gap }}>
        <div role="row" className="pl-row" style={{ gridTemplateColumns: template, gap }}>
          <span role="columnheader" aria-label="Fila" />
          {Array.from({ length: cols }, (_, c) => (
            <span key={c} role="columnheader" className="pl-head">
              {c + 1}
            </span>
          ))}
        </div>
        {Array.from({ length: rows }, (_, r) => (
          <div key={r} role="row" className="pl-row" style={{ gridTemplateColumns: template, gap }}>
            <span role="rowheader" className="pl-head">
              {ROW_LETTERS[r]}
            </span>
            {Array.from({ length: cols }, (_, c) => {
              const well = wellName(r, c + 1);
              const s = stats.get(well);
              const hasImages = !!s && s.images.length > 0;
              const value = hasImages ? wellMetricValue(s, metric) : null;
              const intensity = value !== null && range ? heatIntensity(heatFraction(value, range.min, range.max)) : null;
              const lines = wellHoverLines(well, s, metric, labels);
              const classes = ['pl-well'];
              if (!hasImages) classes.push('empty');
              else if (intensity === null) classes.push('pending');
              if (selected === well) classes.push('selected');
              if (s && s.errors.length > 0) classes.push('failed');
              return (
                <span key={c} role="gridcell" aria-selected={selected === well}>
                  <button
                    type="button"
                    className={classes.join(' ')}
                    data-well={well}
                    data-intensity={intensity === null ? undefined : intensity.toFixed(1)}
                    disabled={!hasImages}
                    title={lines.join('\n')}
                    aria-label={lines.join(', ')}
                    style={{
                      width: cell,
                      height: cell,
                      background: intensity !== null ? mixColor(color, intensity) : undefined,
                      color: intensity !== null && intensity > WHITE_TEXT_ABOVE ? '#fff' : 'var(--muted)',
                    }}
                    onClick={() => onSelect(well)}
                  >
                    {cell >= TEXT_MIN_CELL && value !== null ? cellText(metric, value) : null}
                  </button>
                </span>
              );
            })}
          </div>
        ))}
      </div>
      <div className="pl-legend" aria-label="Referencias">
        {range && (
          <>
            <span className="num">{formatWellValue(metric, range.min)}</span>
            <span
              className="pl-gradient"
              style={{ width: LEGEND_WIDTH, background: `linear-gradient(to right, ${mixColor(color, 12)}, ${color})` }}
            />
            <span className="num">{formatWellValue(metric, range.max)}</span>
          </>
        )}
        <span className="pl-key">
          <span className="pl-swatch empty" /> Sin imágenes
        </span>
        <span className="pl-key">
          <span className="pl-swatch failed" /> Con error
        </span>
      </div>
    </div>
  );
}
