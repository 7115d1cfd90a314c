import { useState } from 'react';
import type { ImportedImage } from '../../projects/types';
import { ImageCanvas, lineLengthPx, LineTool, type MeasureLine } from '../canvas';
import { formatMeasure, formatPixelSize, umPerPixelFromLine, type LengthUnit } from '../measure';
import { parseMicrons } from './calibrationModel';

export interface MeasureSectionProps {
  image: ImportedImage;
  url: string | null;
  /** µm/px in effect, for the scale bar. */
  pixelSizeUm: number | null;
  /** The actions that take the measured value, rendered under the measuring row. */
  actions: (measured: number | null) => React.ReactNode;
}

/** A line drawn along a known distance on the picture gives µm per pixel. */
export function MeasureSection({ image, url, pixelSizeUm, actions }: MeasureSectionProps) {
  const [line, setLine] = useState<MeasureLine | null>(null);
  const [lengthText, setLengthText] = useState('');
  const [unit, setUnit] = useState<LengthUnit>('µm');
  const pixels = line ? lineLengthPx(line, { width: image.width, height: image.height }) : 0;
  const measured = umPerPixelFromLine(pixels, parseMicrons(lengthText) ?? 0, unit);
  const pxText = `${formatMeasure(pixels)} px`;

  return (
    <section className="cal-measure">
      <h3>Medir sobre la imagen</h3>
      <p className="muted">
        Arrastrá una línea sobre una distancia conocida (barra de escala o micrómetro). Shift la mantiene recta; la rueda hace zoom.
      </p>
      <div className="cal-canvas">
        <ImageCanvas
          src={url}
          imgW={image.width}
          imgH={image.height}
          tool="view"
          pixelSizeUm={pixelSizeUm}
          fitKey={image.id}
          renderOverlay={(ctx) => <LineTool ctx={ctx} line={line} onChange={setLine} label={pixels > 0 ? pxText : undefined} />}
        />
      </div>
      <div className="cal-line-row">
        <span>
          Línea: <strong className="num">{pixels > 0 ? pxText : '—'}</strong>
        </span>
        <span>equivale a</span>
        <input
          className="input cal-length"
          aria-label="Largo real"
          inputMode="decimal"
          placeholder="100"
          value={lengthText}
          onChange={(e) => setLengthText(e.target.value)}
        />
        <select className="select cal-unit" aria-label="Unidad" value={unit} onChange={(e) => setUnit(e.target.value as LengthUnit)}>
          <option value="µm">µm</option>
          <option value="mm">mm</option>
        </select>
        {measured !== null && <strong className="cal-measured">= {formatPixelSize(measured)}</strong>}
      </div>
      <div className="cal-actions">{actions(measured)}</div>
    </section>
  );
}
