import { memo } from 'react';
import { Icon } from '../../ground/kit/Icon';
import { ImageStatusBadge } from '../../images/ImageStatusBadge';
import { formatInt, formatPercent, pluralize } from '../../ground/format';
import { RateBar } from '../charts/marks';
import { ResultSection } from '../charts/ResultSection';
import type { AnalysisSummary } from '../summary/summary';

function reviewedCount(summary: AnalysisSummary): number {
  let n = 0;
  for (const row of summary.rows) for (const d of row.image.detections) if (d.reviewed) n += 1;
  return n;
}

function bigPercent(rate: number): string {
  return Number.isFinite(rate) ? formatPercent(rate) : '–';
}

export const QualityPanel = memo(function QualityPanel({ summary, onOpenImage }: { summary: AnalysisSummary; onOpenImage: (id: string) => void }) {
  const q = summary.quality;
  return (
    <ResultSection title="Calidad">
      <div style={{ display: 'flex', alignItems: 'baseline', gap: 8 }}>
        <span className="rs-big">{bigPercent(q.rate)}</span>
        <span className="muted">de las detecciones se corrigieron a mano</span>
      </div>
      <p className="muted" style={{ margin: '6px 0' }}>
        {pluralize(q.aiTotal, 'detectada', 'detectadas')} por la IA · {formatInt(q.aiRelabeled)} con etiqueta cambiada ·{' '}
        {pluralize(q.aiDeleted, 'borrada', 'borradas')} · {pluralize(q.manualAdded, 'agregada', 'agregadas')} a mano
      </p>
      <p className="muted" style={{ margin: '0 0 8px' }}>
        Detecciones revisadas en la cola por confianza: {formatInt(reviewedCount(summary))}
      </p>
      {q.byLabel.map((l) => (
        <div key={l.label.id} style={{ display: 'flex', alignItems: 'center', gap: 8, fontSize: 12, margin: '3px 0' }}>
          <span className="dot" style={{ background: l.label.color }} />
          <span className="ellipsis" style={{ width: 120 }}>
            {l.label.name}
          </span>
          <RateBar rate={l.rate} color={l.label.color} />
          <span className="num" style={{ width: 50 }}>
            {bigPercent(l.rate)}
          </span>
          <span className="muted num" style={{ width: 80 }}>
            {formatInt(l.corrected)} de {formatInt(l.considered)}
          </span>
        </div>
      ))}
      <div style={{ display: 'flex', gap: 6, marginTop: 10, fontWeight: 600 }}>
        Imágenes con error <span className="num">{formatInt(q.errorImages.length)}</span>
      </div>
      {q.errorImages.length === 0 && q.issueImages.length === 0 ? (
        <div style={{ display: 'flex', alignItems: 'center', gap: 6, color: 'var(--ok)', marginTop: 4 }}>
          <Icon name="check" size={14} /> Todas las imágenes se analizaron sin errores.
        </div>
      ) : (
        <div className="scroll" style={{ maxHeight: 160, marginTop: 4 }}>
          {q.issueImages.map((image) => (
            <button
              key={image.id}
              type="button"
              className="list-row"
              style={{ width: '100%', border: 'none', background: 'none' }}
              onClick={() => onOpenImage(image.id)}
              data-issues
            >
              <Icon name="warning" size={14} style={{ color: 'var(--warn)' }} />
              <span className="ellipsis" style={{ maxWidth: 180 }}>
                {image.name}
              </span>
              <span className="muted ellipsis" style={{ flex: 1, textAlign: 'left' }}>
                {image.issues!.join(' ')}
              </span>
            </button>
          ))}
          {q.errorImages.map((image) => (
            <button
              key={image.id}
              type="button"
              className="list-row"
              style={{ width: '100%', border: 'none', background: 'none' }}
              onClick={() => onOpenImage(image.id)}
            >
              <ImageStatusBadge status="error" compact />
              <span className="ellipsis" style={{ maxWidth: 180 }}>
                {image.name}
              </span>
              <span className="muted ellipsis" style={{ flex: 1, textAlign: 'left' }}>
                {image.error || 'Error desconocido'}
              </span>
            </button>
          ))}
        </div>
      )}
    </ResultSection>
  );
});
