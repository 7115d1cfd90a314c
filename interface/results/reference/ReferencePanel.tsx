import { useMemo } from 'react';
import type { Analysis, AnalysisImage, Label } from '../../projects/types';
import { Kbd } from '../../ground/kit/Kbd';
import { DELETE_KEY_LABEL } from '../../ground/keys';
import { formatInt } from '../../ground/format';
import { imageAccuracy } from '../summary/accuracy';
import { DELETED_LABEL_NAME } from '../summary/labels';
import { queuePosition, referenceQueueIds } from './queue';
import { setReferenceComplete } from './referenceEdits';
import type { ReferenceEditing } from './useReferenceMarks';
import '../results.css';

export interface ReferencePanelProps {
  analysis: Analysis;
  image: AnalysisImage;
  labels: readonly Label[];
  editing: ReferenceEditing;
  selectedMarkId: string | null;
  onSelect: (markId: string | null) => void;
  activeLabel: string | null;
  onActiveLabel: (labelId: string) => void;
  onNavigate: (imageId: string) => void;
  onExit: () => void;
}

function Figure({ name, value, color }: { name: string; value: number; color: string }) {
  return (
    <div className="rp-figure">
      <div className="rp-figure-value" style={{ color }}>
        {formatInt(value)}
      </div>
      <div className="muted">{name}</div>
    </div>
  );
}

export function ReferencePanel(props: ReferencePanelProps) {
  const { analysis, image, labels, editing, selectedMarkId, onSelect, activeLabel, onActiveLabel, onNavigate, onExit } = props;
  const marks = editing.marks;
  const complete = image.reference?.complete === true;
  const accuracy = useMemo(() => (complete ? imageAccuracy(image) : null), [complete, image]);
  const queue = useMemo(() => queuePosition(referenceQueueIds(analysis.id), analysis.images, image.id), [analysis.id, analysis.images, image.id]);
  const labelOf = (id: string) => labels.find((l) => l.id === id);
  const counts = new Map<string, number>();
  for (const m of marks) counts.set(m.labelId, (counts.get(m.labelId) ?? 0) + 1);

  return (
    <aside className="rp" aria-label="Conteo de referencia">
      <div className="rp-head">
        <b>Conteo de referencia</b> <span className="num muted">{formatInt(marks.length)}</span>
      </div>
      <p className="rp-help">
        Marcá cada célula con el contador rápido (P, un clic por célula) o dibujala con R o C. Sirve para medir cuánto acierta la IA (Resultados →
        Precisión).
      </p>
      <div className="rp-labels">
        {labels.map((l, i) => (
          <button
            key={l.id}
            type="button"
            className={`rp-label${l.id === activeLabel ? ' active' : ''}`}
            title={selectedMarkId ? `Cambiar la marca seleccionada a «${l.name}»` : `Usar «${l.name}» para nuevas marcas`}
            onClick={() => {
              if (selectedMarkId) editing.relabel(selectedMarkId, l.id);
              onActiveLabel(l.id);
            }}
          >
            <span className="dot" style={{ background: l.color }} />
            <span className="ellipsis" style={{ flex: 1 }}>
              {l.name}
            </span>
            <span className="num muted">{formatInt(counts.get(l.id) ?? 0)}</span>
            {i < 9 && <Kbd>{i + 1}</Kbd>}
          </button>
        ))}
      </div>
      <label className={`rp-complete${complete ? ' on' : ''}`}>
        <input type="checkbox" checked={complete} onChange={(e) => setReferenceComplete(analysis.id, image.id, e.target.checked)} />
        <span>
          Marqué todas las células de esta imagen
          <span className="rp-hint">Solo las imágenes completas cuentan para la precisión.</span>
        </span>
      </label>
      {complete && marks.length === 0 && (
        <div className="banner warn" style={{ fontSize: 12 }}>
          Sin marcas: si la imagen no tiene células está bien, pero todo lo que detectó la IA en ella cuenta como inventado.
        </div>
      )}
      {accuracy && (
        <div>
          <div className="rp-figures">
            <Figure name="Encontró" value={accuracy.tp} color="var(--ok)" />
            <Figure name="Se le pasaron" value={accuracy.fn} color="var(--warn)" />
            <Figure name="Inventó" value={accuracy.fp} color="var(--danger)" />
          </div>
          <div className="muted" style={{ fontSize: 11.5 }}>
            IA: {formatInt(accuracy.ai)} · Manual: {formatInt(accuracy.manual)} · etiqueta coincide en{' '}
            {accuracy.tp > 0 ? Math.round((accuracy.labelMatches / accuracy.tp) * 100) : 0} % de las encontradas
          </div>
        </div>
      )}
      {queue && (
        <div className="rp-queue">
          <span>
            Validación: imagen {queue.position} de {queue.length}
          </span>
          {queue.next ? (
            <button type="button" className="btn btn-sm btn-primary" onClick={() => onNavigate(queue.next!)}>
              Siguiente
            </button>
          ) : (
            <span className="muted">Cola completa</span>
          )}
        </div>
      )}
      <div className="rp-head" style={{ marginTop: 4 }}>
        <b style={{ flex: 1 }}>Marcas</b>
        <button type="button" className="btn btn-sm" title="Salir del conteo de referencia (M)" onClick={onExit}>
          Ver la IA <Kbd>M</Kbd>
        </button>
      </div>
      {marks.length === 0 ? (
        <p className="muted" style={{ margin: 0, fontSize: 12 }}>
          Todavía no marcaste células en esta imagen.
        </p>
      ) : (
        <div className="rp-marks">
          {marks.map((m, i) => {
            const label = labelOf(m.labelId);
            return (
              <button key={m.id} type="button" className={`list-row${m.id === selectedMarkId ? ' selected' : ''}`} onClick={() => onSelect(m.id)}>
                <span className="num muted" style={{ width: 22 }}>
                  {i + 1}
                </span>
                <span className="rp-outline" style={{ borderColor: label?.color ?? '#fff', borderRadius: m.shape === 'ellipse' ? '50%' : 2 }} />
                <span className="ellipsis">{label?.name ?? DELETED_LABEL_NAME}</span>
              </button>
            );
          })}
        </div>
      )}
      <p className="rp-help">
        P contador rápido · R / C marca · V mueve · 1–9 etiqueta · {DELETE_KEY_LABEL} borra · ⌘/Ctrl Z deshace · F pantalla completa · M sale
      </p>
    </aside>
  );
}
