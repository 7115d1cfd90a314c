import { formatInt, formatOneDecimal, formatPercent } from '../../ground/format';
import { signedPercent, signedText } from '../charts/geometry';
import { LabelName } from '../charts/marks';
import type { AccuracyReport } from '../summary/accuracy';

function Diff({ value }: { value: number }) {
  return <span style={value !== 0 ? { color: 'var(--warn)' } : undefined}>{signedText(value)}</span>;
}

export function AccuracyTable({ report }: { report: AccuracyReport }) {
  const threshold = String(report.options.iou).replace('.', ',');
  const totalError = report.manual > 0 ? (report.ai - report.manual) / report.manual : NaN;
  return (
    <div style={{ minWidth: 0 }}>
      <div className="table-x">
        <table className="table rs-table" data-table="accuracy">
          <thead>
            <tr>
              <th>Etiqueta</th>
              <th className="r">Manual</th>
              <th className="r">IA</th>
              <th className="r">Diferencia</th>
              <th className="r">Error</th>
              <th className="r" title="Error absoluto medio por imagen">
                EAM / imagen
              </th>
              <th className="r" title="De las células de esta etiqueta que la IA encontró, cuántas etiquetó igual">
                Etiqueta igual
              </th>
            </tr>
          </thead>
          <tbody>
            {report.perLabel.map((row) => (
              <tr key={row.label.id}>
                <td>
                  <LabelName name={row.label.name} color={row.label.color} />
                </td>
                <td className="r">{formatInt(row.manual)}</td>
                <td className="r">{formatInt(row.ai)}</td>
                <td className="r">
                  <Diff value={row.error} />
                </td>
                <td className="r">{signedPercent(row.pctError)}</td>
                <td className="r">{formatOneDecimal(row.mae)}</td>
                <td className="r">{formatPercent(row.agreement)}</td>
              </tr>
            ))}
          </tbody>
          <tfoot>
            <tr>
              <td>Total</td>
              <td className="r">{formatInt(report.manual)}</td>
              <td className="r">{formatInt(report.ai)}</td>
              <td className="r">
                <Diff value={report.ai - report.manual} />
              </td>
              <td className="r">{signedPercent(totalError)}</td>
              <td />
              <td className="r">{formatPercent(report.labelAccuracy)}</td>
            </tr>
          </tfoot>
        </table>
      </div>
      <p className="muted" style={{ fontSize: 11.5, margin: '6px 0 0' }}>
        Encontró {formatInt(report.tp)} · se le pasaron {formatInt(report.fn)} · inventó {formatInt(report.fp)}. Dos formas son la misma célula si se
        superponen (IoU ≥ {threshold}) o si el centro de cada una cae dentro de la otra.
      </p>
    </div>
  );
}
