import { useMemo } from 'react';
import type { ModelPrice } from '../../projects/types';
import { ResultSection } from '../charts/ResultSection';
import type { AnalysisComparison } from '../summary/compare';
import { comparisonTraceRows } from './traceRows';

export function ComparisonTrace({ comparison, prices }: { comparison: AnalysisComparison; prices: Readonly<Record<string, ModelPrice>> }) {
  const rows = useMemo(() => comparisonTraceRows(comparison, prices), [comparison, prices]);
  return (
    <ResultSection title="Trazabilidad" detail="Se resaltan los parámetros que cambian entre los dos análisis">
      <table className="table rs-table">
        <thead>
          <tr>
            <th aria-label="Parámetro" />
            <th>A · {comparison.a.analysis.name}</th>
            <th>B · {comparison.b.analysis.name}</th>
          </tr>
        </thead>
        <tbody>
          {rows.map((row) => (
            <tr key={row.name} className={row.different ? 'diff-row' : undefined} data-different={row.different || undefined}>
              <td className="muted">
                {row.name}
                {row.different && <span className="rs-distinct">distinto</span>}
              </td>
              <td className="wrap">{row.a}</td>
              <td className="wrap">{row.b}</td>
            </tr>
          ))}
        </tbody>
      </table>
    </ResultSection>
  );
}
