import type { ReactNode } from 'react';
import type { ExperimentalUnitKind } from '../stats';
import { ALL_PAIRS, type MetricOption } from './groupModel';

export interface GroupChoices {
  field: string | null;
  metric: string;
  unit: ExperimentalUnitKind;
  /** A group key, ALL_PAIRS, or none for the control found by name. */
  reference: string | null;
  error: 'sd' | 'sem';
  cross: string | null;
}

interface GroupControlsProps {
  choices: GroupChoices;
  onChange: (patch: Partial<GroupChoices>) => void;
  fields: readonly string[];
  metrics: readonly MetricOption[];
  replicate: string | null;
  canReplicate: boolean;
  keys: readonly string[];
  reference: number | 'all';
}

const UNIT_HINT =
  'Con «Réplica», las imágenes de una misma réplica se promedian primero y cada réplica es un dato. Evita tratar varias fotos del mismo pocillo como experimentos independientes (pseudorreplicación).';
const NONE = '';

function Select({ label, value, onChange, children }: { label: string; value: string; onChange: (v: string) => void; children: ReactNode }) {
  return (
    <label className="rs-control">
      <span className="field-label">{label}</span>
      <select className="select" value={value} onChange={(e) => onChange(e.target.value)}>
        {children}
      </select>
    </label>
  );
}

export function GroupControls({ choices, onChange, fields, metrics, replicate, canReplicate, keys, reference }: GroupControlsProps) {
  const referenceValue = reference === 'all' ? ALL_PAIRS : keys[reference];
  return (
    <div className="rs-controls">
      <Select label="Agrupar por" value={choices.field ?? NONE} onChange={(v) => onChange({ field: v })}>
        {fields.map((f) => (
          <option key={f} value={f}>
            {f}
          </option>
        ))}
      </Select>
      <Select label="Métrica" value={choices.metric} onChange={(v) => onChange({ metric: v })}>
        {metrics.map((m) => (
          <option key={m.key} value={m.key}>
            {m.title}
          </option>
        ))}
      </Select>
      <div className="rs-control" title={UNIT_HINT}>
        <span className="field-label">Unidad experimental</span>
        <div className="seg" role="group" aria-label="Unidad experimental">
          <button type="button" aria-pressed={choices.unit === 'image'} onClick={() => onChange({ unit: 'image' })}>
            Imagen
          </button>
          <button
            type="button"
            aria-pressed={choices.unit === 'replicate'}
            disabled={!canReplicate}
            title={canReplicate ? undefined : `Cargá «${replicate ?? 'Réplica'}» en la vista Datos`}
            onClick={() => onChange({ unit: 'replicate' })}
          >
            Réplica
          </button>
        </div>
      </div>
      {keys.length >= 2 && (
        <Select label={keys.length === 2 ? 'Referencia' : 'Comparar contra'} value={referenceValue} onChange={(v) => onChange({ reference: v })}>
          {keys.map((k) => (
            <option key={k} value={k}>
              {k}
            </option>
          ))}
          {keys.length > 2 && <option value={ALL_PAIRS}>Todos contra todos</option>}
        </Select>
      )}
      <div className="rs-control">
        <span className="field-label">Barras de error</span>
        <div className="seg" role="group" aria-label="Barras de error">
          <button
            type="button"
            aria-pressed={choices.error === 'sd'}
            title="Desvío estándar: dispersión de los datos"
            onClick={() => onChange({ error: 'sd' })}
          >
            DE
          </button>
          <button
            type="button"
            aria-pressed={choices.error === 'sem'}
            title="Error estándar de la media: precisión de la media"
            onClick={() => onChange({ error: 'sem' })}
          >
            EEM
          </button>
        </div>
      </div>
      <Select label="Cruzar con (tabla)" value={choices.cross ?? NONE} onChange={(v) => onChange({ cross: v === NONE ? null : v })}>
        <option value={NONE}>—</option>
        {fields
          .filter((f) => f !== choices.field)
          .map((f) => (
            <option key={f} value={f}>
              {f}
            </option>
          ))}
      </Select>
    </div>
  );
}
