import { useState } from 'react';
import { failureText } from '../../ground/errors';
import { ConfirmDialog } from '../../ground/kit/ConfirmDialog';
import { Modal } from '../../ground/kit/Modal';
import { noteSafe } from '../../projects/openState';
import { saveRecordAs } from '../../projects/unsavedCopy';
import { useAppStore } from '../store';

export const CONFLICT_TITLE = 'Otra pestaña o ventana guardó este proyecto';
export const CONFLICT_TEXT =
  'Otra pestaña o ventana de Vireta guardó este proyecto después de que esta lo abriera o lo guardara. Para no borrar ese trabajo, ' +
  'los cambios de esta pestaña no se guardaron: siguen acá, y no se guarda nada hasta que elijas qué hacer con ellos.';

export const GONE_TITLE = 'Este proyecto ya no está en la carpeta de proyectos';
export const GONE_BODY =
  'Se borró o se movió desde otra pestaña o ventana, o la carpeta de proyectos ya no está donde estaba (se movió, o se desconectó su disco). ' +
  'No se guardó nada ni se creó nada en su lugar: los cambios de esta pestaña siguen acá. Guardalos en un archivo para no perderlos, ' +
  'o reintentá cuando la carpeta vuelva a estar en su lugar.';

export const DAMAGED_TITLE = 'No se pudo leer el proyecto guardado';
export const DAMAGED_BODY =
  'El project.json que está en el disco no se puede leer: está dañado y no tiene una copia de respaldo que se pueda leer. ' +
  'Para no borrar lo que quede en él, no se guardó nada encima y quedó como estaba. Los cambios de esta pestaña siguen acá: ' +
  'guardalos en un archivo para no perderlos, o reintentá cuando el project.json se pueda leer de nuevo (si lo repusiste, por ejemplo).';

/** The way on after a save refused for another version on disk: the page's changes are never dropped unasked. */
export function SaveConflictDialog({ onClose, gone = false, damaged = false }: { onClose: () => void; gone?: boolean; damaged?: boolean }) {
  const [confirming, setConfirming] = useState<'open' | 'replace' | 'discard' | null>(null);
  const { openSavedProject, replaceSavedProject, retryRefusedSave, toast } = useAppStore.getState();

  // Given up by the user, changes no save can write no longer hold the tab: it closes and goes to the list.
  const discardRefused = async () => {
    const { project, closeProject, go } = useAppStore.getState();
    if (!project) return;
    noteSafe(project);
    if (await closeProject()) go({ kind: 'projects' });
  };

  const keepInFile = async () => {
    const project = useAppStore.getState().project;
    if (!project) return;
    try {
      if (await saveRecordAs(project, gone || damaged ? 'cambios sin guardar' : 'cambios de otra pestaña')) {
        // In a file, this version no longer holds the tab on the project.
        noteSafe(project);
        toast('Los cambios de esta pestaña quedaron en el archivo.', 'ok');
        // Done with what it asked: the save status brings it back for the other ways on.
        onClose();
      }
    } catch (err) {
      toast(failureText(err), 'error');
    }
  };

  if (confirming) {
    const choice = {
      open: {
        title: '¿Abrir la versión guardada?',
        body: 'Se descartan los cambios de esta pestaña que no se guardaron. Si los querés conservar, guardalos antes en un archivo.',
        confirmLabel: 'Abrir la versión guardada',
        run: openSavedProject,
      },
      replace: {
        title: '¿Reemplazar la versión guardada?',
        body: 'Lo que guardó la otra pestaña o ventana se pierde, y queda en el disco lo de esta.',
        confirmLabel: 'Reemplazar',
        run: replaceSavedProject,
      },
      discard: {
        title: '¿Descartar los cambios?',
        body: 'Se pierden los cambios de esta pestaña que no se guardaron, y el proyecto se cierra. Si los querés conservar, guardalos antes en un archivo.',
        confirmLabel: 'Descartar los cambios',
        run: discardRefused,
      },
    }[confirming];
    return (
      <ConfirmDialog
        title={choice.title}
        body={choice.body}
        confirmLabel={choice.confirmLabel}
        danger
        onConfirm={() => {
          onClose();
          void choice.run();
        }}
        onClose={() => setConfirming(null)}
      />
    );
  }

  if (gone || damaged) {
    // Nothing on disk to open or to replace: writing here would make a gone project again without
    // its images, or cover a record that may hold work. Tried again, the save reads it anew.
    return (
      <Modal
        title={damaged ? DAMAGED_TITLE : GONE_TITLE}
        onClose={onClose}
        width={520}
        footer={
          <>
            <button
              type="button"
              className="btn"
              onClick={() => {
                onClose();
                void retryRefusedSave();
              }}
            >
              Reintentar
            </button>
            <button type="button" className="btn btn-danger" onClick={() => setConfirming('discard')}>
              Descartar los cambios
            </button>
            <button type="button" className="btn btn-primary" onClick={() => void keepInFile()}>
              Guardar en un archivo…
            </button>
          </>
        }
      >
        <div style={{ color: 'var(--muted)', fontSize: 13 }}>{damaged ? DAMAGED_BODY : GONE_BODY}</div>
      </Modal>
    );
  }

  const footer = (
    <>
      <button type="button" className="btn" onClick={() => void keepInFile()}>
        Guardar en un archivo…
      </button>
      <button type="button" className="btn" onClick={() => setConfirming('open')}>
        Abrir la versión guardada
      </button>
      <button type="button" className="btn btn-primary btn-danger" onClick={() => setConfirming('replace')}>
        Reemplazarla con esta
      </button>
    </>
  );
  return (
    <Modal title={CONFLICT_TITLE} onClose={onClose} width={520} footer={footer}>
      <div style={{ color: 'var(--muted)', fontSize: 13 }}>{CONFLICT_TEXT}</div>
    </Modal>
  );
}
