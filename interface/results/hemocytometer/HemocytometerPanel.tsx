// The editor's side panel for the counting chamber: figures, the squares counted, the
// dilution and which labels count as live.

import { useEffect, useState } from 'react';
import type { HemocytometerGrid, Label } from '../../projects/types';
import { formatInt, formatPercent, pluralize } from '../../ground/format';
import { Icon } from '../../ground/kit/Icon';
import { Kbd } from '../../ground/kit/Kbd';
import { LabelChip } from '../../ground/kit/LabelChip';
import { formatConcentration, toggleSquare, type HemocytometerResult } from './grid';
import './hemocytometer.css';

export interface HemocytometerPanelProps {
  grid: HemocytometerGrid;
  result: HemocytometerResult;
  labels: readonly Label[];
  readOnly: boolean;
  onChange: (grid: HemocytometerGrid) => void;
  onClose: () => void;
  onRemove: () => void;
  /** Given only when the image is calibrated. */
  onFitToCalibration?: () => void;
}

export const PANEL_FOOTNOTE =
  'Promedio por cuadro × 10⁴ × dilución. Cuentan las células con el centro adentro o sobre los bordes superior e izquierdo.';
export const PANEL_FOOTNOTE_EDITABLE = ' Con V: arrastrá la cuadrícula, ajustá las esquinas y hacé clic en un cuadro para incluirlo.';

/** A typed dilution, or none when it is not a finite number above 0 ("2,5" and "2.5" both read). */
export function parseDilution(text: string): number | null {
  const t = text.trim().replace(',', '.');
  if (!/^\d*\.?\d+$|^\d+\.$/.test(t)) return null;
  const v = Number(t);
  return Number.isFinite(v) && v > 0 ? v : null;
}

function Figure({ label, value, main }: { label: string; value: string; main?: boolean }) {
  return (
    <div className={`hc-figure${main ? ' main' : ''}`}>
      <div className="hc-figure-label">{label}</div>
      <div className="hc-figure-value" data-figure={label}>
        {value}
      </div>
    </div>
  );
}

const plainNumber = (v: number) => String(v);

function DilutionField({ dilution, disabled, onCommit }: { dilution: number; disabled: boolean; onCommit: (v: number) => void }) {
  const [text, setText] = useState(plainNumber(dilution));
  useEffect(() => setText(plainNumber(dilution)), [dilution]);
  // Committed on Enter or leaving the field, so typing "2.5" writes one change, not three.
  const commit = () => {
    const v = parseDilution(text);
    // An emptied field or a 0 keeps the dilution there was.
    if (v === null) setText(plainNumber(dilution));
    else if (v !== dilution) onCommit(v);
  };
  return (
    <input
      className="input"
      id="hc-dilution"
      type="number"
      min={1}
      step={0.5}
      disabled={disabled}
      value={text}
      style={{ width: 90 }}
      onChange={(e) => setText(e.target.value)}
      onBlur={commit}
      onKeyDown={(e) => {
        if (e.key === 'Enter') commit();
      }}
    />
  );
}

export function HemocytometerPanel({ grid, result, labels, readOnly, onChange, onClose, onRemove, onFitToCalibration }: HemocytometerPanelProps) {
  const chosen = new Set(grid.squares);
  const live = new Set(grid.liveLabelIds);
  const toggleLive = (id: string) =>
    onChange({ ...grid, liveLabelIds: live.has(id) ? grid.liveLabelIds.filter((x) => x !== id) : [...grid.liveLabelIds, id] });

  return (
    <div className="hc-panel" aria-label="Cámara de Neubauer">
      <div className="hc-panel-head">
        <h3>Cámara de Neubauer</h3>
        <Kbd>N</Kbd>
        <button
          type="button"
          className="btn btn-ghost btn-icon btn-sm"
          aria-label="Ocultar cámara de Neubauer"
          title="Ocultar (la imagen conserva la cuadrícula; para sacarla usá «Quitar de esta imagen»)"
          onClick={onClose}
        >
          <Icon name="close" size={14} />
        </button>
      </div>
      <div className="hc-figures">
        <Figure label="Células/mL" value={formatConcentration(result.concentration)} main />
        <Figure label="Vivas/mL" value={formatConcentration(result.liveConcentration)} />
        <Figure label="Viabilidad" value={formatPercent(result.viability)} />
        <Figure label="Contadas" value={`${formatInt(result.cellsCounted)} en ${formatInt(result.counted.length)}`} />
      </div>
      <div>
        <div className="field-label">Cuadros</div>
        <div className="hc-squares" role="group" aria-label="Cuadros que se cuentan">
          {result.squares.map((s) => (
            <button
              key={s.index}
              type="button"
              className="btn btn-sm"
              aria-pressed={chosen.has(s.index)}
              disabled={readOnly}
              title={`Cuadro ${s.index + 1}: ${pluralize(s.total, 'célula', 'células')}${chosen.has(s.index) ? ' (se cuenta)' : ''}`}
              onClick={() => onChange({ ...grid, squares: toggleSquare(grid.squares, s.index) })}
            >
              {formatInt(s.total)}
            </button>
          ))}
        </div>
      </div>
      <div className="field" style={{ margin: 0 }}>
        <label className="field-label" htmlFor="hc-dilution">
          Dilución
        </label>
        <DilutionField dilution={grid.dilution} disabled={readOnly} onCommit={(dilution) => onChange({ ...grid, dilution })} />
        <div className="field-hint">Ej.: 2 con azul tripán 1:1</div>
      </div>
      <div>
        <div className="field-label">Cuentan como vivas</div>
        <div className="hc-chips">
          {labels.map((l) => (
            <LabelChip key={l.id} label={l} size="sm" active={live.has(l.id)} onClick={readOnly ? undefined : () => toggleLive(l.id)} />
          ))}
        </div>
      </div>
      {!readOnly && (
        <div style={{ display: 'flex', gap: 8, flexWrap: 'wrap' }}>
          {onFitToCalibration && (
            <button type="button" className="btn btn-sm" title="Usa µm/px para que la cuadrícula mida 3 × 3 mm" onClick={onFitToCalibration}>
              <Icon name="ruler" size={13} /> Ajustar a la calibración
            </button>
          )}
          <button
            type="button"
            className="btn btn-sm"
            style={{ color: 'var(--danger)' }}
            title="Esta imagen deja de contar en el resumen de la cámara de Neubauer en Resultados"
            onClick={onRemove}
          >
            <Icon name="trash" size={13} /> Quitar de esta imagen
          </button>
        </div>
      )}
      {result.warnings.length > 0 && (
        <div className="hc-warnings">
          {result.warnings.map((w) => (
            <div key={w} className="banner warn" role="status">
              <Icon name="warning" size={14} /> {w}
            </div>
          ))}
        </div>
      )}
      <div className="hc-note">
        {PANEL_FOOTNOTE}
        {!readOnly && PANEL_FOOTNOTE_EDITABLE}
      </div>
    </div>
  );
}
