import { memo } from 'react';
import { StatCard } from '../../ground/kit/StatCard';
import { formatInt, formatOneDecimal, formatPercent, pluralize } from '../../ground/format';
import type { AnalysisSummary } from '../summary/summary';
import { cardColumns } from './screenModel';

function doneDetail(summary: AnalysisSummary) {
  const errors = summary.errorCount > 0 && <span style={{ color: 'var(--danger)' }}>{formatInt(summary.errorCount)} con error</span>;
  // An image whose answer lost cells is counted short: it is named, never passed as "Sin errores".
  const issues = summary.issueCount > 0 && (
    <span style={{ color: 'var(--warn)' }} data-issues>
      {pluralize(summary.issueCount, 'con aviso', 'con avisos')}
    </span>
  );
  if (errors || issues)
    return (
      <>
        {errors}
        {errors && issues && ' · '}
        {issues}
      </>
    );
  if (summary.pendingCount > 0) return `${formatInt(summary.pendingCount)} pendientes`;
  return 'Sin errores';
}

export const SummaryCards = memo(function SummaryCards({ summary }: { summary: AnalysisSummary }) {
  const labels = summary.byLabel;
  return (
    <div className="rs-grid" style={{ gridTemplateColumns: `repeat(${cardColumns(labels.length)}, minmax(0, 1fr))` }} data-cards>
      <StatCard
        label="Total de células"
        value={formatInt(summary.total)}
        detail={`${formatOneDecimal(summary.totalMean)} por imagen · desvío ${formatOneDecimal(summary.totalSd)}`}
      />
      <StatCard label="Imágenes analizadas" value={formatInt(summary.doneCount)} detail={doneDetail(summary)} />
      {labels.length <= 4 ? (
        labels.map((l) => (
          <StatCard
            key={l.label.id}
            label={l.label.name}
            color={l.label.color}
            value={formatInt(l.total)}
            detail={`${formatPercent(l.pct)} · ${formatOneDecimal(l.mean)} por imagen`}
          />
        ))
      ) : (
        <div className="rs-section rs-label-box" style={{ gridColumn: 'span 4' }} aria-label="Células por etiqueta">
          {labels.map((l) => (
            <div key={l.label.id} className="rs-label-line">
              <span className="dot" style={{ background: l.label.color }} />
              <span className="ellipsis" style={{ flex: 1 }}>
                {l.label.name}
              </span>
              <b className="num">{formatInt(l.total)}</b>
              <span className="muted num" style={{ width: 52 }}>
                {formatPercent(l.pct)}
              </span>
            </div>
          ))}
        </div>
      )}
    </div>
  );
});
