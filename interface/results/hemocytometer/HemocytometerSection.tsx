// "Cámara de Neubauer" on the results screen: the concentration of every done image that
// carries a grid, with their mean and spread.

import { useMemo } from 'react';
import type { Analysis } from '../../projects/types';
import { formatInt, formatOneDecimal, formatPercent, pluralize } from '../../ground/format';
import { Icon } from '../../ground/kit/Icon';
import { useAppStore } from '../../ground/store';
import { ResultSection } from '../charts/ResultSection';
import { chamberFooter, chamberRows, type ChamberStats } from './chamberRows';
import { formatConcentration } from './grid';
import { removedGridText, removeGridWithUndo } from './gridActions';
import './hemocytometer.css';

export interface HemocytometerSectionProps {
  analysis: Analysis;
  onOpenImage: (imageId: string) => void;
}

/** Whether the section shows: some done image of the analysis carries a usable grid. */
export function hasChamberResults(analysis: Pick<Analysis, 'images'>): boolean {
  return chamberRows(analysis).length > 0;
}

function FooterRow({ title, stats, trailing }: { title: string; stats: ChamberStats; trailing: number }) {
  return (
    <tr>
      <td>{title}</td>
      <td colSpan={3} />
      <td className="r num">
        <b>{formatConcentration(stats.concentration)}</b>
      </td>
      <td className="r num">{formatConcentration(stats.liveConcentration)}</td>
      <td className="r num">{formatPercent(stats.viability)}</td>
      <td colSpan={trailing} />
    </tr>
  );
}

export function HemocytometerSection({ analysis, onOpenImage }: HemocytometerSectionProps) {
  const rows = useMemo(() => chamberRows(analysis), [analysis]);
  const footer = useMemo(() => chamberFooter(rows), [rows]);
  if (rows.length === 0) return null;
  const editable = !analysis.locked;
  const detail = `${pluralize(rows.length, 'imagen', 'imágenes')} con cuadrícula · promedio por cuadro × 10⁴ × dilución · células/mL`;

  return (
    <ResultSection title="Cámara de Neubauer" detail={detail}>
      <div className="hc-table-wrap scroll" data-chamber-table>
        <table className="table hc-table">
          <thead>
            <tr>
              <th>Imagen</th>
              <th className="r">Cuadros</th>
              <th className="r">Dilución</th>
              <th className="r">Contadas</th>
              <th className="r">Células/mL</th>
              <th className="r">Vivas/mL</th>
              <th className="r">Viabilidad</th>
              <th aria-label="Advertencias" />
              {editable && <th aria-label="Quitar" />}
            </tr>
          </thead>
          <tbody>
            {rows.map(({ image, grid, result }) => (
              <tr key={image.id} className="hc-row" data-image-id={image.id} onClick={() => onOpenImage(image.id)}>
                <td className="ellipsis" style={{ maxWidth: 260 }}>
                  {image.name}
                </td>
                <td className="r num">{formatInt(grid.squares.length)}</td>
                <td className="r num">{formatOneDecimal(grid.dilution)}</td>
                <td className="r num">{formatInt(result.cellsCounted)}</td>
                <td className="r num">
                  <b>{formatConcentration(result.concentration)}</b>
                </td>
                <td className="r num">{formatConcentration(result.liveConcentration)}</td>
                <td className="r num">{formatPercent(result.viability)}</td>
                <td>
                  {result.warnings.length > 0 && (
                    <span title={result.warnings.join('\n')} style={{ color: 'var(--warn)' }} aria-label={result.warnings.join(' ')}>
                      <Icon name="warning" size={14} />
                    </span>
                  )}
                </td>
                {editable && (
                  <td>
                    <button
                      type="button"
                      className="btn btn-ghost btn-icon btn-sm"
                      title="Quitar la cuadrícula de esta imagen (deja de contar en el promedio)"
                      aria-label={`Quitar la cuadrícula de ${image.name}`}
                      onClick={(e) => {
                        e.stopPropagation();
                        removeGridWithUndo(useAppStore.getState, analysis.id, image.id, removedGridText(image.name));
                      }}
                    >
                      <Icon name="trash" size={13} />
                    </button>
                  </td>
                )}
              </tr>
            ))}
          </tbody>
          {rows.length > 1 && (
            <tfoot>
              <FooterRow title="Promedio" stats={footer.mean} trailing={editable ? 2 : 1} />
              <FooterRow title="Desvío" stats={footer.sd} trailing={editable ? 2 : 1} />
            </tfoot>
          )}
        </table>
      </div>
    </ResultSection>
  );
}
