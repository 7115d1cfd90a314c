import { useMemo, useState, type ReactNode } from 'react';
import type { AnalysisImage, Detection, Label } from '../../projects/types';
import { formatInt, pluralize } from '../../ground/format';
import { Icon } from '../../ground/kit/Icon';
import { Kbd } from '../../ground/kit/Kbd';
import { useAppStore } from '../../ground/store';
import { countCorrections } from '../records';
import { DetectionList } from './DetectionList';
import { detectionRows, keyHelp, labelRows } from './editorModel';
import { sendToTraining } from './sendToTraining';
import type { EditorScreen } from './useEditorScreen';

export interface EditorSidePanelProps {
  analysisId: string;
  image: AnalysisImage;
  live: Detection[];
  labels: Label[];
  screen: EditorScreen;
  /** The counting chamber's panel, while shown. */
  neubauer?: ReactNode;
}

function CountRows({ labels, live, screen }: Pick<EditorSidePanelProps, 'labels' | 'live' | 'screen'>) {
  const rows = useMemo(() => labelRows(labels, live), [labels, live]);
  const selected = live.find((d) => d.id === screen.selectedId);
  const highlighted = selected?.labelId ?? screen.activeId;
  return (
    <div className="ed-counts">
      {rows.map((r) => (
        <button
          key={r.label.id}
          type="button"
          className={`label-choice${r.label.id === highlighted ? ' active' : ''}`}
          disabled={screen.locked}
          title={selected ? `Cambiar la detección seleccionada a «${r.label.name}»` : `Usar «${r.label.name}» para nuevas marcas`}
          onClick={() => screen.act.pickLabel(r.label.id)}
        >
          <span className="dot" style={{ background: r.label.color }} />
          <span className="ellipsis ed-count-name">{r.label.name}</span>
          <span className="num">{formatInt(r.count)}</span>
          <span className="num faint ed-count-pct">{r.percent} %</span>
          <span style={{ visibility: r.key ? 'visible' : 'hidden' }}>
            <Kbd>{r.key ?? 0}</Kbd>
          </span>
        </button>
      ))}
    </div>
  );
}

export function EditorSidePanel({ analysisId, image, live, labels, screen, neubauer }: EditorSidePanelProps) {
  const [sending, setSending] = useState(false);
  const rows = useMemo(() => detectionRows(live, screen.order), [live, screen.order]);
  const corrections = countCorrections(image);
  const deleted = image.detections.length - live.length;
  const send = async () => {
    setSending(true);
    try {
      await sendToTraining(useAppStore.getState, analysisId, image.id);
    } finally {
      setSending(false);
    }
  };
  return (
    <aside className="ed-side" aria-label="Panel del editor">
      <div className="ed-section-head">
        <span>Conteo</span>
        <strong className="num" data-live-count>
          {formatInt(live.length)}
        </strong>
      </div>
      <CountRows labels={labels} live={live} screen={screen} />
      <div className="ed-corrections muted">
        <span data-corrections>{corrections > 0 ? `${pluralize(corrections, 'corrección', 'correcciones')} a mano` : 'Sin correcciones'}</span>
        {deleted > 0 && !screen.locked && (
          <>
            {' · '}
            <button type="button" className="ed-link" onClick={() => screen.act.restoreAll()}>
              Restaurar {pluralize(deleted, 'borrada', 'borradas')}
            </button>
          </>
        )}
      </div>
      {neubauer}
      <div className="ed-send">
        <button
          type="button"
          className="btn btn-sm"
          disabled={sending || !!image.sentToTraining || image.status !== 'done'}
          onClick={() => void send()}
        >
          <Icon name="send" size={13} />
          {image.sentToTraining ? 'Enviada a entrenamiento' : 'Enviar a entrenamiento'}
        </button>
        <span className="faint">Agrega esta imagen, con tus correcciones, como ejemplo para próximos análisis.</span>
      </div>
      <div className="ed-section-head">
        <span>Detecciones</span>
      </div>
      <div
        className="seg ed-order"
        role="group"
        title="Ordenar la lista: por número o con las de menor confianza primero (las que más conviene revisar)"
      >
        <button type="button" aria-pressed={screen.order === 'number'} onClick={() => screen.setOrder('number')}>
          Por número
        </button>
        <button type="button" aria-pressed={screen.order === 'confidence'} onClick={() => screen.setOrder('confidence')}>
          Menor confianza primero
        </button>
      </div>
      {rows.length === 0 ? (
        <div className="faint ed-empty">No hay detecciones. Agregalas a mano con P (un clic por célula), R o C.</div>
      ) : (
        <DetectionList
          rows={rows}
          labels={labels}
          selectedId={screen.selectedId}
          onSelect={(id) => {
            screen.setSelectedId(id);
            if (!screen.locked) screen.setTool('select');
          }}
        />
      )}
      <p className="ed-help faint">{keyHelp(screen.locked)}</p>
    </aside>
  );
}
