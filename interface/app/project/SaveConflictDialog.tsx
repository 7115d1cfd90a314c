import { useState } from 'react';
import { failureText } from '../../ground/errors';
import { ConfirmDialog } from '../../ground/kit/ConfirmDialog';
import { Modal } from '../../ground/kit/Modal';
import { saveRecordAs } from '../../projects/unsavedCopy';
import { useAppStore } from '../store';

export const CONFLICT_TITLE = 'Otra pestaña o ventana guardó este proyecto';
export const CONFLICT_TEXT =
  'Otra pestaña o ventana de Vireta guardó este proyecto después de que esta lo abriera o lo guardara. Para no borrar ese trabajo, ' +
  'los cambios de esta pestaña no se guardaron: siguen acá, y no se guarda nada hasta que elijas qué hacer con ellos.';

/** The way on after a save refused for another version on disk: the page's changes are never dropped unasked. */
export function SaveConflictDialog({ onClose }: { onClose: () => void }) {
  const [confirming, setConfirming] = useState<'open' | 'replace' | null>(null);
  const { openSavedProject, replaceSavedProject, toast } = useAppStore.getState();

  const keepInFile = async () => {
    const project = useAppStore.getState().project;
    if (!project) return;
    try {
      if (await saveRecordAs(project, 'cambios de otra pestaña')) toast('Los cambios de esta pestaña quedaron en el archivo.', 'ok');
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
