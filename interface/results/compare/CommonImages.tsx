import { formatInt, pluralize } from '../../ground/format';
import { ResultSection } from '../charts/ResultSection';
import { Difference } from '../charts/marks';
import type { AnalysisComparison } from '../summary/compare';
import { countForLabel } from '../summary/summary';

export function CommonImages({ comparison }: { comparison: AnalysisComparison }) {
  const { a, b, images, labels } = comparison;
  return (
    <ResultSection title="Imágenes en común" detail={`${pluralize(images.length, 'imagen', 'imágenes')} con el mismo nombre en los dos análisis`}>
      {images.length === 0 ? (
        <p className="muted" style={{ margin: 0 }}>
          Los análisis no tienen imágenes con el mismo nombre. Para comparar imagen por imagen, analizá el mismo lote con otra versión del prompt o
          con otro modelo.
        </p>
      ) : (
        <div className="rs-table-scroll" style={{ maxHeight: 360 }}>
          <table className="table rs-table">
            <thead>
              <tr>
                <th>Imagen</th>
                {labels.map((l) => (
                  <th key={l.key} className="r">
                    {l.label.name} A / B
                  </th>
                ))}
                <th className="r">Total A / B</th>
                <th className="r">Δ</th>
              </tr>
            </thead>
            <tbody>
              {images.map((pair) => (
                <tr key={pair.a.image.id}>
                  <td className="ellipsis" style={{ maxWidth: 260 }}>
                    {pair.name}
                  </td>
                  {labels.map((l) => {
                    const ca = countForLabel(pair.a, a.labels, l.label);
                    const cb = countForLabel(pair.b, b.labels, l.label);
                    return (
                      <td key={l.key} className={`r${ca === cb ? ' muted' : ''}`}>
                        {formatInt(ca)} / {formatInt(cb)}
                      </td>
                    );
                  })}
                  <td className="r" style={{ fontWeight: 600 }}>
                    {formatInt(pair.a.total)} / {formatInt(pair.b.total)}
                  </td>
                  <td className="r">
                    <Difference value={pair.delta} />
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      )}
    </ResultSection>
  );
}
