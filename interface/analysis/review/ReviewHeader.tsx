import type { Label } from '../../projects/types';
import { formatInt } from '../../ground/format';
import { Icon } from '../../ground/kit/Icon';
import type { ReviewFilters } from './reviewModel';

export interface ReviewHeaderProps {
  filters: ReviewFilters;
  labels: readonly Label[];
  reviewed: number;
  total: number;
  onFilters: (patch: Partial<ReviewFilters>) => void;
  onBack: () => void;
}

export function ReviewHeader({ filters, labels, reviewed, total, onFilters, onBack }: ReviewHeaderProps) {
  const toggle = (id: string) =>
    onFilters({ labelIds: filters.labelIds.includes(id) ? filters.labelIds.filter((x) => x !== id) : [...filters.labelIds, id] });
  return (
    <>
      <div className="rq-head">
        <button type="button" className="btn btn-ghost" onClick={onBack}>
          <Icon name="chevronLeft" size={14} /> Volver al lote
        </button>
        <h2 className="rq-title">Cola por confianza</h2>
        <label className="rq-threshold">
          <span>Confianza menor a</span>
          <input
            type="range"
            min={0}
            max={1}
            step={0.05}
            aria-label="Umbral de confianza"
            value={filters.threshold}
            onChange={(e) => onFilters({ threshold: Number(e.target.value) })}
          />
          <span className="num" data-threshold>
            {Math.round(filters.threshold * 100)} %
          </span>
        </label>
        <label className="rq-check">
          <input type="checkbox" checked={filters.includeMissing} onChange={(e) => onFilters({ includeMissing: e.target.checked })} />
          Incluir sin confianza
        </label>
        <label className="rq-check">
          <input type="checkbox" checked={filters.onlyUnreviewed} onChange={(e) => onFilters({ onlyUnreviewed: e.target.checked })} />
          Solo sin revisar
        </label>
      </div>
      <div className="rq-filters">
        <span className="faint">Etiquetas</span>
        {labels.map((l) => (
          <button
            key={l.id}
            type="button"
            className="rq-chip"
            aria-pressed={filters.labelIds.includes(l.id)}
            style={filters.labelIds.includes(l.id) ? { borderColor: l.color } : undefined}
            onClick={() => toggle(l.id)}
          >
            <span className="dot" style={{ background: l.color }} />
            {l.name}
          </button>
        ))}
        {filters.labelIds.length > 0 && (
          <button type="button" className="btn btn-ghost btn-sm" onClick={() => onFilters({ labelIds: [] })}>
            Todas
          </button>
        )}
        <span className="rq-progress-text num" data-progress>
          {formatInt(reviewed)} / {formatInt(total)} revisadas
        </span>
        <div className="progress rq-progress">
          <div style={{ width: `${total === 0 ? 0 : (reviewed / total) * 100}%` }} />
        </div>
      </div>
    </>
  );
}
