import { memo, useMemo, useState } from 'react';
import { CalibrationDialog } from '../../images/calibration';
import { formatMeasure, type ValueSummary } from '../../images/measure';
import { Icon } from '../../ground/kit/Icon';
import { formatInt } from '../../ground/format';
import { DiameterHistogram } from '../charts/DiameterHistogram';
import { LabelName } from '../charts/marks';
import { ResultSection } from '../charts/ResultSection';
import { analysisMorphometry } from './morphometryCache';
import type { AnalysisSummary } from '../summary/summary';

const DASH = '–';

/** "{mean} ± {sd} unit"; the spread only when there is one. */
export function measureText(v: ValueSummary, unit: string): string {
  if (v.n === 0 || !Number.isFinite(v.mean)) return DASH;
  const sd = v.n > 1 && Number.isFinite(v.sd) ? ` ± ${formatMeasure(v.sd)}` : '';
  return `${formatMeasure(v.mean)}${sd} ${unit}`;
}

interface SizeSectionProps {
  summary: AnalysisSummary;
  pixelSizeUm: number | undefined;
}

export const SizeSection = memo(function SizeSection({ summary, pixelSizeUm }: SizeSectionProps) {
  const { analysis, labels } = summary;
  const morph = useMemo(() => analysisMorphometry(analysis.images, labels, { pixelSizeUm }), [analysis.images, labels, pixelSizeUm]);
  const series = useMemo(() => morph.byLabel.filter((l) => l.diameter.n > 0), [morph]);
  const [calibrating, setCalibrating] = useState(false);
  const firstDone = analysis.images.find((i) => i.status === 'done') ?? null;
  const dialog = calibrating && (
    <CalibrationDialog image={firstDone} scope={{ kind: 'analysis', analysisId: analysis.id }} onClose={() => setCalibrating(false)} />
  );

  if (morph.calibrated === 0) {
    return (
      <ResultSection title="Tamaño y densidad">
        <div style={{ display: 'flex', alignItems: 'center', gap: 12 }}>
          <Icon name="ruler" size={20} style={{ color: 'var(--muted)', flex: 'none' }} />
          <p className="muted" style={{ margin: 0, flex: 1 }}>
            Sin calibración no se pueden informar tamaños en µm ni densidad en células/mm². Cargá cuántos µm mide un píxel (o medilo sobre una barra
            de escala).
          </p>
          <button type="button" className="btn" onClick={() => setCalibrating(true)}>
            Calibrar
          </button>
        </div>
        {dialog}
      </ResultSection>
    );
  }
  const total = morph.calibrated + morph.uncalibrated;
  return (
    <ResultSection
      title="Tamaño y densidad"
      detail={`${morph.calibrated === 1 ? '1 imagen calibrada' : `${formatInt(morph.calibrated)} imágenes calibradas`} · diámetro equivalente (círculo de igual área)`}
      actions={
        <button type="button" className="btn btn-sm" onClick={() => setCalibrating(true)}>
          Calibración
        </button>
      }
    >
      {morph.uncalibrated > 0 && (
        <div className="banner warn" style={{ marginBottom: 10 }}>
          {formatInt(morph.uncalibrated)} de {formatInt(total)} imágenes sin calibración: se excluyen de tamaño y densidad.
        </div>
      )}
      <div className="rs-two">
        <div className="table-x">
          <table className="table rs-table">
            <thead>
              <tr>
                <th>Etiqueta</th>
                <th className="r">n</th>
                <th className="r">Diámetro</th>
                <th className="r">Área</th>
                <th className="r">Densidad (por imagen)</th>
              </tr>
            </thead>
            <tbody>
              {morph.byLabel.map((l) => (
                <tr key={l.label.id}>
                  <td>
                    <LabelName name={l.label.name} color={l.label.color} />
                  </td>
                  <td className="r">{formatInt(l.diameter.n)}</td>
                  <td className="r">{measureText(l.diameter, 'µm')}</td>
                  <td className="r">{measureText(l.area, 'µm²')}</td>
                  <td className="r">{measureText(l.density, 'cél/mm²')}</td>
                </tr>
              ))}
            </tbody>
            <tfoot>
              <tr>
                <td>Total</td>
                <td className="r">{formatInt(morph.diameter.n)}</td>
                <td className="r">{measureText(morph.diameter, 'µm')}</td>
                <td />
                <td className="r">{measureText(morph.density, 'cél/mm²')}</td>
              </tr>
            </tfoot>
          </table>
        </div>
        <div>
          <div className="rs-section-detail" style={{ marginBottom: 4 }}>
            Distribución del diámetro por etiqueta
          </div>
          <DiameterHistogram series={series} />
        </div>
      </div>
      {dialog}
    </ResultSection>
  );
});
