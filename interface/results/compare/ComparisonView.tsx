import { useMemo } from 'react';
import type { ModelPrice } from '../../projects/types';
import { StatCard } from '../../ground/kit/StatCard';
import { formatInt, formatOneDecimal, pluralize } from '../../ground/format';
import { ResultSection } from '../charts/ResultSection';
import { PairedBars, type PairedDatum } from '../charts/PairedBars';
import { signedPercent, signedText } from '../charts/geometry';
import { Difference, HATCH, LabelName } from '../charts/marks';
import { compareAnalyses } from '../summary/compare';
import type { AnalysisSummary } from '../summary/summary';
import { CommonImages } from './CommonImages';
import { ComparisonTrace } from './ComparisonTrace';

interface ComparisonViewProps {
  a: AnalysisSummary;
  b: AnalysisSummary;
  prices: Readonly<Record<string, ModelPrice>>;
}

function Tag({ letter }: { letter: 'A' | 'B' }) {
  return (
    <span className="rs-tag" style={letter === 'B' ? { background: `${HATCH}, var(--accent-soft)` } : undefined}>
      {letter}
    </span>
  );
}

function SideCard({ letter, summary }: { letter: 'A' | 'B'; summary: AnalysisSummary }) {
  return (
    <StatCard
      label={
        <span style={{ display: 'inline-flex', alignItems: 'center', gap: 6 }}>
          <Tag letter={letter} /> {summary.analysis.name}
        </span>
      }
      value={formatInt(summary.total)}
      detail={`${pluralize(summary.doneCount, 'imagen', 'imágenes')} · ${formatOneDecimal(summary.totalMean)} por imagen`}
    />
  );
}

export function ComparisonView({ a, b, prices }: ComparisonViewProps) {
  const comparison = useMemo(() => compareAnalyses(a, b), [a, b]);
  const { totals } = comparison;
  const paired = useMemo<PairedDatum[]>(
    () => comparison.labels.map((l) => ({ id: l.key, name: l.label.name, color: l.label.color, a: l.totalA, b: l.totalB })),
    [comparison],
  );
  return (
    <div className="rs-grid" data-view="comparison">
      <div className="rs-grid" style={{ gridTemplateColumns: 'repeat(3, minmax(0, 1fr))' }}>
        <SideCard letter="A" summary={a} />
        <SideCard letter="B" summary={b} />
        <StatCard
          label="Diferencia B − A"
          value={signedText(totals.delta)}
          detail={`${signedPercent(totals.deltaPct)} del total · promedio ${signedText(totals.meanB - totals.meanA, formatOneDecimal)} por imagen`}
        />
      </div>
      <div className="rs-two">
        <ResultSection title="Por etiqueta">
          <div className="table-x">
            <table className="table rs-table">
              <thead>
                <tr>
                  <th>Etiqueta</th>
                  <th className="r">Total A</th>
                  <th className="r">Total B</th>
                  <th className="r">Δ</th>
                  <th className="r">Prom. A</th>
                  <th className="r">Prom. B</th>
                </tr>
              </thead>
              <tbody>
                {comparison.labels.map((l) => (
                  <tr key={l.key}>
                    <td>
                      <LabelName name={l.label.name} color={l.label.color} />
                    </td>
                    <td className="r">{formatInt(l.totalA)}</td>
                    <td className="r">{formatInt(l.totalB)}</td>
                    <td className="r">
                      <Difference value={l.delta} fraction={l.deltaPct} />
                    </td>
                    <td className="r">{formatOneDecimal(l.meanA)}</td>
                    <td className="r">{formatOneDecimal(l.meanB)}</td>
                  </tr>
                ))}
              </tbody>
              <tfoot>
                <tr>
                  <td>Total</td>
                  <td className="r">{formatInt(totals.a)}</td>
                  <td className="r">{formatInt(totals.b)}</td>
                  <td className="r">
                    <Difference value={totals.delta} fraction={totals.deltaPct} />
                  </td>
                  <td className="r">{formatOneDecimal(totals.meanA)}</td>
                  <td className="r">{formatOneDecimal(totals.meanB)}</td>
                </tr>
              </tfoot>
            </table>
          </div>
        </ResultSection>
        <ResultSection title="Células por etiqueta">
          <PairedBars data={paired} nameA={a.analysis.name} nameB={b.analysis.name} />
        </ResultSection>
      </div>
      <ComparisonTrace comparison={comparison} prices={prices} />
      <CommonImages comparison={comparison} />
    </div>
  );
}
