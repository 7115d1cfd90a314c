import { useMemo } from 'react';
import type { Calibration } from '../summary/calibration';
import type { AnalysisSummary } from '../summary/summary';
import { type Metric, crossTable } from '../stats';
import { formatAdaptive } from './groupModel';

interface CrossTableViewProps {
  summary: AnalysisSummary;
  calibration: Calibration;
  field: string;
  cross: string;
  metric: Metric;
}

export function CrossTableView({ summary, calibration, field, cross, metric }: CrossTableViewProps) {
  const table = useMemo(() => crossTable(summary, calibration, field, cross, metric), [summary, calibration, field, cross, metric]);
  return (
    <div style={{ marginTop: 12 }}>
      <div className="muted" style={{ fontSize: 12, marginBottom: 6 }}>
        Media ± DE (n) por {field} × {cross}. Descriptivo: la prueba se hace sobre «{field}».
      </div>
      <div className="table-x">
        <table className="table rs-table" data-table="cross">
          <thead>
            <tr>
              <th>
                {field} \ {cross}
              </th>
              {table.columns.map((c) => (
                <th key={c} className="r">
                  {c}
                </th>
              ))}
            </tr>
          </thead>
          <tbody>
            {table.rows.map((r) => (
              <tr key={r}>
                <td>{r}</td>
                {table.columns.map((c) => {
                  const cell = table.cell(r, c);
                  return (
                    <td key={c} className="r">
                      {cell.n === 0 ? '—' : `${formatAdaptive(cell.mean)} ± ${formatAdaptive(cell.sd)} (${cell.n})`}
                    </td>
                  );
                })}
              </tr>
            ))}
          </tbody>
        </table>
      </div>
    </div>
  );
}
