// The batch's "Placa" view: choosing the plate, the heat map with the chosen well's images,
// and the images still without a well, each with a field to type one.

import { useMemo, useState } from 'react';
import { analysisLabels } from '../../analysis/records';
import { ImageThumb } from '../../images/ImageThumb';
import type { Analysis, AnalysisImage } from '../../projects/types';
import { pluralize } from '../../ground/format';
import { ImageStatusBadge } from '../../images/ImageStatusBadge';
import { useAppStore } from '../../ground/store';
import { assignWell, setPlateFormat } from './plateActions';
import { PlateHeatmap } from './PlateHeatmap';
import { PlateMetricMenu } from './PlateMetricMenu';
import { TOTAL_METRIC, normalizeWellInput, wellFits, wellStats, type PlateFormat, type PlateMetric } from './wells';
import './plates.css';

export interface PlateViewProps {
  analysis: Analysis;
  onOpenImage: (imageId: string) => void;
}

export const PLATE_QUESTION = '¿De qué placa vienen las imágenes?';
export const PLATE_HINT =
  'El pocillo se lee del nombre de archivo (A01, B12, r02c05, Well C3…). Las imágenes sin pocillo reconocible se pueden asignar a mano.';
export const INVALID_WELL = 'Pocillo inválido';
export const notInPlate = (well: string, format: PlateFormat) => `${well} no existe en una placa de ${format}`;

const opens = (image: AnalysisImage) => image.status === 'done' || image.status === 'error';

/** What typing `text` into an image's well field does: a well to assign, or an error. */
export function readWellInput(text: string, format: PlateFormat): { well: string } | { error: string } {
  const well = normalizeWellInput(text);
  if (!well) return { error: INVALID_WELL };
  if (!wellFits(well, format)) return { error: notInPlate(well, format) };
  return { well };
}

function WellField({
  image,
  format,
  locked,
  onAssign,
}: {
  image: AnalysisImage;
  format: PlateFormat;
  locked: boolean;
  onAssign: (well: string) => void;
}) {
  const [text, setText] = useState(image.well ?? '');
  const [error, setError] = useState<string | null>(image.well && !wellFits(image.well, format) ? notInPlate(image.well, format) : null);
  const commit = () => {
    const read = readWellInput(text, format);
    if ('error' in read) return setError(read.error);
    setError(null);
    setText(read.well);
    onAssign(read.well);
  };
  return (
    <input
      className={`input${error ? ' invalid' : ''}`}
      placeholder="A01"
      aria-label={`Pocillo de ${image.name}`}
      aria-invalid={!!error}
      title={error ?? undefined}
      disabled={locked}
      value={text}
      onChange={(e) => setText(e.target.value.toUpperCase())}
      onKeyDown={(e) => {
        if (e.key === 'Enter') commit();
      }}
      onBlur={() => {
        if (text.trim()) commit();
      }}
    />
  );
}

export function PlateView({ analysis, onOpenImage }: PlateViewProps) {
  const project = useAppStore((s) => s.project)!;
  const labels = useMemo(() => analysisLabels(analysis, project), [analysis, project]);
  const stats = useMemo(() => wellStats(analysis.images), [analysis.images]);
  const [metric, setMetric] = useState<PlateMetric>(TOTAL_METRIC);
  const [selected, setSelected] = useState<string | null>(null);
  const locked = !!analysis.locked;
  const get = useAppStore.getState;

  if (!analysis.plate) {
    return (
      <div className="panel" style={{ padding: 20, display: 'flex', flexDirection: 'column', gap: 10, alignItems: 'flex-start' }}>
        <b>{PLATE_QUESTION}</b>
        <div className="muted" style={{ fontSize: 13 }}>
          {PLATE_HINT}
        </div>
        <div style={{ display: 'flex', gap: 8 }}>
          {([96, 384] as const).map((f) => (
            <button key={f} type="button" className="btn" disabled={locked} onClick={() => setPlateFormat(get, analysis.id, f)}>
              Placa de {f}
            </button>
          ))}
        </div>
      </div>
    );
  }

  const format = analysis.plate.format;
  const withImages = [...stats.values()].filter((s) => s.images.length > 0 && wellFits(s.well, format));
  const chosen = selected ? stats.get(selected) : undefined;
  const unassigned = analysis.images.filter((i) => !i.well || !wellFits(i.well, format));

  return (
    <div className="scroll" style={{ display: 'flex', flexDirection: 'column', gap: 14, flex: 1, minHeight: 0 }}>
      <div className="pl-toolbar">
        <PlateMetricMenu metric={metric} labels={labels} onChange={setMetric} />
        <span className="muted" style={{ fontSize: 12 }}>
          {pluralize(withImages.length, 'pocillo con imágenes', 'pocillos con imágenes')}
        </span>
        <div className="seg" role="group" aria-label="Formato de la placa" style={{ marginLeft: 'auto' }}>
          {([96, 384] as const).map((f) => (
            <button key={f} type="button" aria-pressed={format === f} disabled={locked} onClick={() => setPlateFormat(get, analysis.id, f)}>
              {f}
            </button>
          ))}
        </div>
      </div>
      <div className="pl-view">
        <PlateHeatmap
          format={format}
          stats={stats}
          metric={metric}
          labels={labels}
          selected={selected}
          onSelect={(well) => setSelected((s) => (s === well ? null : well))}
        />
        {chosen && (
          <div className="pl-side" data-selected-well={chosen.well}>
            <div>
              <b>{chosen.well}</b>{' '}
              <span className="muted">
                {chosen.done.length > 0 ? pluralize(chosen.total, 'célula', 'células') : 'Sin analizar'}
                {` · ${pluralize(chosen.images.length, 'imagen', 'imágenes')}`}
              </span>
            </div>
            {chosen.images.map((image) => (
              <div key={image.id} className="pl-image-row">
                <ImageThumb projectId={project.id} imageId={image.id} size={36} />
                <span className="ellipsis" style={{ flex: 1 }}>
                  {image.name}
                </span>
                <ImageStatusBadge status={image.status} compact title={image.error} />
                {opens(image) && (
                  <button type="button" className="btn btn-sm" onClick={() => onOpenImage(image.id)}>
                    Abrir
                  </button>
                )}
                {!locked && (
                  <button type="button" className="btn btn-ghost btn-sm" onClick={() => assignWell(get, analysis.id, image.id, null)}>
                    Quitar del pocillo
                  </button>
                )}
              </div>
            ))}
          </div>
        )}
      </div>
      {unassigned.length > 0 && (
        <div style={{ display: 'flex', flexDirection: 'column', gap: 8 }} data-unassigned>
          <div>
            <b>Sin pocillo</b>{' '}
            <span className="muted" style={{ fontSize: 12 }}>
              {pluralize(unassigned.length, 'imagen', 'imágenes')} · escribí el pocillo (p. ej. B07) y Enter
            </span>
          </div>
          <div className="pl-unassigned">
            {unassigned.map((image) => (
              <div key={image.id} className="pl-card">
                <button
                  type="button"
                  className="btn btn-ghost btn-icon"
                  style={{ padding: 0, width: 'auto', height: 'auto' }}
                  disabled={!opens(image)}
                  aria-label={`Abrir ${image.name}`}
                  onClick={() => onOpenImage(image.id)}
                >
                  <ImageThumb projectId={project.id} imageId={image.id} size={36} />
                </button>
                <span className="ellipsis" style={{ flex: 1, fontSize: 12.5 }} title={image.name}>
                  {image.name}
                </span>
                <WellField
                  key={`${image.id}:${format}:${image.well ?? ''}`}
                  image={image}
                  format={format}
                  locked={locked}
                  onAssign={(well) => assignWell(get, analysis.id, image.id, well)}
                />
              </div>
            ))}
          </div>
        </div>
      )}
    </div>
  );
}
