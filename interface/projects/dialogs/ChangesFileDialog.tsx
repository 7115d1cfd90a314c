// The question before a file of unsaved changes touches a project of the folder: the
// file and the project named, and a way to take the file as a project of its own.

import { createRoot } from 'react-dom/client';
import { DialogFooter, Modal } from '../../ground/kit';

export type ChangesFileAnswer = 'apply' | 'new' | null;

export interface ChangesFileQuestion {
  /** The file's name, as the dialog showed it. */
  file: string;
  /** The project of the folder the file's changes belong to. */
  project: string;
  /** Made on another version than the one in the folder: applying them is not offered. */
  outdated: boolean;
}

export const APPLY_CHANGES = 'Aplicar los cambios';
export const IMPORT_AS_NEW = 'Importar como proyecto nuevo';

export const changesFileTitle = (file: string) => `Cambios sin guardar en «${file}»`;

export function changesFileBody({ file, project, outdated }: ChangesFileQuestion): string {
  const whose = `El archivo «${file}» tiene cambios sin guardar del proyecto «${project}», que está en esta carpeta de proyectos.`;
  if (outdated) {
    return `${whose} Se hicieron sobre otra versión que la guardada ahora: aplicarlos reemplazaría lo que se guardó después. Podés importarlos como un proyecto nuevo; el proyecto guardado no cambia.`;
  }
  return `${whose} Aplicarlos reemplaza el nombre, las notas, las etiquetas y todo lo demás del proyecto guardado por lo que tiene el archivo.`;
}

export function ChangesFileDialog({ question, onAnswer }: { question: ChangesFileQuestion; onAnswer: (answer: ChangesFileAnswer) => void }) {
  const asNew = (
    <button type="button" className="btn" onClick={() => onAnswer('new')} autoFocus={question.outdated}>
      {IMPORT_AS_NEW}
    </button>
  );
  const footer = question.outdated ? (
    <>
      <button type="button" className="btn" onClick={() => onAnswer(null)}>
        Cancelar
      </button>
      {asNew}
    </>
  ) : (
    <DialogFooter
      onCancel={() => onAnswer(null)}
      onConfirm={() => onAnswer('apply')}
      confirmLabel={APPLY_CHANGES}
      autoFocus="cancel"
      before={asNew}
    />
  );
  return (
    <Modal title={changesFileTitle(question.file)} onClose={() => onAnswer(null)} width={480} footer={footer}>
      <p style={{ margin: 0, color: 'var(--muted)', fontSize: 13 }}>{changesFileBody(question)}</p>
    </Modal>
  );
}

/** Asks in a dialog of its own root, so that it shows over whichever screen is up. */
export function askChangesFile(question: ChangesFileQuestion): Promise<ChangesFileAnswer> {
  return new Promise((resolve) => {
    const host = document.createElement('div');
    document.body.appendChild(host);
    const root = createRoot(host);
    const answer = (choice: ChangesFileAnswer) => {
      root.unmount();
      host.remove();
      resolve(choice);
    };
    root.render(<ChangesFileDialog question={question} onAnswer={answer} />);
  });
}
