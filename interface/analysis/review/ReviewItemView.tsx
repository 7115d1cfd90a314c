import { useImageUrl } from '../../images/useImageUrl';
import type { Label } from '../../projects/types';
import { formatInt, pluralize } from '../../ground/format';
import { DELETE_KEY_LABEL, MOD_KEY_LABEL } from '../../ground/keys';
import { Icon } from '../../ground/kit/Icon';
import { Kbd } from '../../ground/kit/Kbd';
import { labelName } from '../editor/editorModel';
import { DetectionInImage, DetectionZoom } from './DetectionZoom';
import { confidenceColor, countByLabelInQueue, type QueueItem, type Tally } from './reviewModel';

export const ZOOM_SIZE = 420;
const STRIP = 10;
const STRIP_SIZE = 60;

export interface ReviewItemViewProps {
  projectId: string;
  visible: QueueItem[];
  index: number;
  labels: Label[];
  locked: boolean;
  canUndo: boolean;
  tally: Tally;
  filter?: string;
  onAccept: () => void;
  onReject: () => void;
  onRelabel: (labelId: string) => void;
  onStep: (by: -1 | 1) => void;
  onSelect: (index: number) => void;
  onUndo: () => void;
  onOpen: () => void;
}

const percent = (c: number | undefined) => (c === undefined ? undefined : Math.round(c * 100));

export function TallyLines({ tally }: { tally: Tally }) {
  return (
    <div className="rq-tally" data-tally>
      <span>{pluralize(tally.accepted, 'aceptada', 'aceptadas')}</span>
      <span>{pluralize(tally.rejected, 'rechazada', 'rechazadas')}</span>
      <span>{pluralize(tally.relabeled, 'reetiquetada', 'reetiquetadas')}</span>
    </div>
  );
}

export function ReviewItemView(p: ReviewItemViewProps) {
  const item = p.visible[p.index];
  const d = item.detection;
  const colorOf = (id: string) => p.labels.find((l) => l.id === id)?.color ?? '#fff';
  const url = useImageUrl(p.projectId, item.image.id);
  const conf = percent(d.confidence);
  const counts = countByLabelInQueue(p.visible, p.labels);
  const next = p.visible.slice(p.index + 1, p.index + 1 + STRIP);
  return (
    <div className="rq-body">
      <div className="rq-item">
        <DetectionZoom projectId={p.projectId} image={item.image} detection={d} color={colorOf(d.labelId)} size={ZOOM_SIZE} filter={p.filter} />
        <div className="rq-details">
          <div className="rq-label">
            <span className="dot" style={{ background: colorOf(d.labelId), width: 10, height: 10 }} />
            <strong data-current-label>{labelName(p.labels, d.labelId)}</strong>
          </div>
          <div>
            Confianza{' '}
            <strong style={{ color: confidenceColor(d.confidence) }} data-confidence>
              {conf === undefined ? 'sin dato' : `${conf} %`}
            </strong>
          </div>
          <div className="ellipsis">{item.image.name}</div>
          <div className="faint">
            {Math.round(d.w * item.image.width)}×{Math.round(d.h * item.image.height)} px · {d.source === 'manual' ? 'manual' : 'IA'}
            {d.reviewed && ' · revisada'}
          </div>
          <DetectionInImage url={url} image={item.image} detection={d} color={colorOf(d.labelId)} width={240} filter={p.filter} />
          <div className="faint" data-position>
            {formatInt(p.index + 1)} de {formatInt(p.visible.length)} en la cola
          </div>
          <div className="rq-buttons">
            <button type="button" className="btn btn-primary" title="Aceptar (A o Enter)" disabled={p.locked} onClick={p.onAccept}>
              Aceptar <Kbd>A</Kbd>
            </button>
            <button type="button" className="btn btn-danger" title={`Rechazar (X o ${DELETE_KEY_LABEL})`} disabled={p.locked} onClick={p.onReject}>
              Rechazar <Kbd>X</Kbd>
            </button>
            <span className="faint">
              Reetiquetar <Kbd>1–9</Kbd>
            </span>
          </div>
          <div className="rq-buttons">
            <button
              type="button"
              className="btn btn-icon"
              title="Anterior (←)"
              aria-label="Anterior (←)"
              disabled={p.index === 0}
              onClick={() => p.onStep(-1)}
            >
              <Icon name="chevronLeft" />
            </button>
            <button
              type="button"
              className="btn btn-icon"
              title="Siguiente sin cambiar (→)"
              aria-label="Siguiente sin cambiar (→)"
              disabled={p.index >= p.visible.length - 1}
              onClick={() => p.onStep(1)}
            >
              <Icon name="chevronRight" />
            </button>
            <button
              type="button"
              className="btn btn-icon"
              title={`Deshacer la última acción (${MOD_KEY_LABEL} Z)`}
              aria-label={`Deshacer la última acción (${MOD_KEY_LABEL} Z)`}
              disabled={!p.canUndo || p.locked}
              onClick={p.onUndo}
            >
              <Icon name="undo" />
            </button>
            <button type="button" className="btn" title="Abrir en la imagen (O)" onClick={p.onOpen}>
              Abrir en la imagen <Kbd>O</Kbd>
            </button>
          </div>
        </div>
        <aside className="rq-side">
          <div className="rq-side-head">
            <span>Etiquetas</span>
            <span className="faint">en la cola</span>
          </div>
          {p.labels.map((l, i) => (
            <button
              key={l.id}
              type="button"
              className={`label-choice${l.id === d.labelId ? ' active' : ''}`}
              title={l.id === d.labelId ? 'Etiqueta actual: aceptar' : `Cambiar a «${l.name}»`}
              disabled={p.locked}
              onClick={() => p.onRelabel(l.id)}
            >
              <span className="dot" style={{ background: l.color }} />
              <span className="ellipsis" style={{ flex: 1 }}>
                {l.name}
              </span>
              <span className="num">{formatInt(counts[i])}</span>
              <span style={{ visibility: i < 9 ? 'visible' : 'hidden' }}>
                <Kbd>{i < 9 ? i + 1 : 0}</Kbd>
              </span>
            </button>
          ))}
          <div className="rq-side-head" style={{ marginTop: 10 }}>
            <span>En esta sesión</span>
          </div>
          <TallyLines tally={p.tally} />
        </aside>
      </div>
      {next.length > 0 && (
        <div className="rq-strip">
          {next.map((n, k) => {
            const c = percent(n.detection.confidence);
            const name = labelName(p.labels, n.detection.labelId);
            return (
              <button
                key={n.key}
                type="button"
                className="rq-strip-item"
                title={c === undefined ? `${name} · sin confianza` : `${name} · ${c} %`}
                onClick={() => p.onSelect(p.index + 1 + k)}
              >
                <DetectionZoom
                  projectId={p.projectId}
                  image={n.image}
                  detection={n.detection}
                  color={colorOf(n.detection.labelId)}
                  size={STRIP_SIZE}
                  filter={p.filter}
                  outline={1}
                />
                <span className="rq-strip-conf num">{c === undefined ? '–' : `${c} %`}</span>
              </button>
            );
          })}
        </div>
      )}
    </div>
  );
}
