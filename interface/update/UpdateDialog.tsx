import type { ReactNode } from 'react';
import { Icon, Modal } from '../ground/kit';
import { noteItems } from './notes';
import { progressCaption, progressWidth, type Progress } from './progress';
import type { UpdateCheckResult, UpdateInfo } from './updateCheck';
import './update.css';

export type UpdateDialogState =
  | Exclude<UpdateCheckResult, { kind: 'unsupported' }>
  | { kind: 'installing'; info: UpdateInfo; progress: Progress }
  | { kind: 'ready'; info: UpdateInfo };

interface UpdateDialogProps {
  state: UpdateDialogState;
  runnerActive: boolean;
  onClose: () => void;
  onInstall: (info: UpdateInfo) => void;
  onRestart: () => void;
}

const CHECK_TITLE = 'Buscar actualizaciones';

function Release({ info, progress }: { info: UpdateInfo; progress?: Progress }) {
  const items = noteItems(info.notes);
  return (
    <div className="update-release">
      <p className="muted">
        {`Tenés la ${info.currentVersion}. La actualización se descarga de ${info.host}, se verifica su firma y se instala sin perder tus proyectos.`}
      </p>
      {items.length > 0 && (
        <ul className="update-notes">
          {items.map((item, i) => (
            <li key={i}>{item}</li>
          ))}
        </ul>
      )}
      {progress !== undefined && (
        <div>
          <div className="update-track">
            <div className="update-fill" style={{ width: progressWidth(progress) }} />
          </div>
          <div className="update-caption muted">{progressCaption(progress)}</div>
        </div>
      )}
    </div>
  );
}

// The end of a check: a message and one focused button that closes.
function CheckOutcome(props: { width: number; button: string; primary?: boolean; onClose: () => void; children: ReactNode }) {
  const { width, button, primary, onClose, children } = props;
  const footer = (
    <button type="button" className={primary ? 'btn btn-primary' : 'btn'} autoFocus onClick={onClose}>
      {button}
    </button>
  );
  return (
    <Modal title={CHECK_TITLE} onClose={onClose} width={width} footer={footer}>
      {children}
    </Modal>
  );
}

export function UpdateDialog({ state, runnerActive, onClose, onInstall, onRestart }: UpdateDialogProps) {
  switch (state.kind) {
    case 'checking':
      return (
        <Modal title={CHECK_TITLE} onClose={onClose} width={380}>
          <p className="update-text muted">
            <span className="spinner" /> Buscando una versión nueva…
          </p>
        </Modal>
      );
    case 'none':
      return (
        <CheckOutcome width={380} button="Listo" primary onClose={onClose}>
          <p className="update-text update-none">
            <Icon name="check" size={16} style={{ color: 'var(--ok)' }} />
            Ya tenés la última versión.
          </p>
        </CheckOutcome>
      );
    case 'error':
      return (
        <CheckOutcome width={420} button="Cerrar" onClose={onClose}>
          <p className="update-text update-wrap muted">
            No se pudo revisar si hay actualizaciones. Revisá la conexión e intentá de nuevo desde Ayuda → Buscar actualizaciones.
          </p>
          <p className="update-cause faint">{state.message}</p>
        </CheckOutcome>
      );
    case 'update':
      return (
        <Modal
          title={`Hay una versión nueva: ${state.info.version}`}
          onClose={onClose}
          width={460}
          footer={
            <>
              <button type="button" className="btn" onClick={onClose}>
                Más tarde
              </button>
              <button type="button" className="btn btn-primary" autoFocus disabled={runnerActive} onClick={() => onInstall(state.info)}>
                <Icon name="download" size={14} />
                Actualizar ahora
              </button>
            </>
          }
        >
          <Release info={state.info} />
          {runnerActive && <div className="banner warn update-busy">Hay un análisis en curso. Esperá a que termine (o pausalo) para actualizar.</div>}
        </Modal>
      );
    case 'installing':
      return (
        <Modal title={`Hay una versión nueva: ${state.info.version}`} onClose={onClose} width={460}>
          <Release info={state.info} progress={state.progress} />
        </Modal>
      );
    case 'ready':
      return (
        <Modal
          title="Actualización lista"
          onClose={onClose}
          width={460}
          footer={
            <button type="button" className="btn btn-primary" autoFocus onClick={onRestart}>
              <Icon name="refresh" size={14} />
              Reiniciar Vireta
            </button>
          }
        >
          <p className="update-text muted">{`Se instaló la versión ${state.info.version}. Tu trabajo está guardado; reiniciá la app para usarla.`}</p>
        </Modal>
      );
  }
}
