import { formatInt } from '../../ground/format';
import type { AccuracyReport } from '../summary/accuracy';
import { confusionGrid, confusionTint } from './accuracyModel';

export function ConfusionTable({ report }: { report: AccuracyReport }) {
  const grid = confusionGrid(report);
  const name = (id: string) => report.labels.find((l) => l.id === id)?.name ?? id;
  return (
    <div style={{ marginTop: 12 }}>
      <div className="muted" style={{ fontSize: 12, marginBottom: 6 }}>
        Confusión de etiquetas (filas: tu etiqueta · columnas: la de la IA), sobre las {formatInt(report.tp)} células encontradas
      </div>
      <div className="table-x">
        <table className="table rs-table" data-table="confusion" style={{ width: 'auto', minWidth: 320 }}>
          <thead>
            <tr>
              <th />
              {grid.columns.map((c) => (
                <th key={c} className="r">
                  {name(c)}
                </th>
              ))}
            </tr>
          </thead>
          <tbody>
            {grid.rows.map((r) => (
              <tr key={r}>
                <td>{name(r)}</td>
                {grid.columns.map((c) => {
                  const n = report.confusion[r][c] ?? 0;
                  const diagonal = r === c;
                  return (
                    <td
                      key={c}
                      className={`r${n === 0 ? ' zero' : ''}`}
                      style={{ fontWeight: diagonal ? 600 : undefined, background: confusionTint(n, grid.largest, diagonal) }}
                    >
                      {formatInt(n)}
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
