// Unsaved changes kept in this browser of projects this projects folder does not hold (the
// project was deleted or moved, or it was read from another folder): no opening of a
// project offers them, so this list does, until each is in a file or discarded.

import { useEffect, useState } from 'react';
import { failureText } from '../../ground/errors';
import { formatFullDateTime } from '../../ground/format';
import { ConfirmDialog } from '../../ground/kit';
import { useAppStore } from '../../ground/store';
import { allKeptCopies, dropKept, isOwnCopy, onCopyKept, saveRecordAs, type KeptCopy } from '../unsavedCopy';

export const KEPT_ELSEWHERE_TITLE = 'Cambios sin guardar de proyectos que no están en esta carpeta';
export const KEPT_ELSEWHERE_HINT =
  'Quedaron en este navegador porque no se pudieron guardar: el proyecto se borró o se movió, o se abrió desde otra carpeta de proyectos. ' +
  'Guardalos en un archivo (con «Importar» vuelven a ser un proyecto) o descartalos.';

function keptName(copy: KeptCopy): string {
  return typeof copy.project.name === 'string' && copy.project.name ? copy.project.name : 'Proyecto sin nombre';
}

/** Which copies no opening offers: of projects not listed, and not the changes this page still holds open. */
export function copiesElsewhere(copies: readonly KeptCopy[], listed: ReadonlySet<string>, openId: string | undefined): KeptCopy[] {
  return copies.filter((c) => !listed.has(c.project.id) && !(c.project.id === openId && isOwnCopy(c.key)));
}

export function KeptElsewhere() {
  const summaries = useAppStore((s) => s.summaries);
  const openId = useAppStore((s) => s.project?.id);
  const [copies, setCopies] = useState<KeptCopy[]>([]);
  const [heard, setHeard] = useState(0);
  const [discarding, setDiscarding] = useState<KeptCopy | null>(null);

  useEffect(() => onCopyKept(() => setHeard((n) => n + 1)), []);
  useEffect(() => {
    let live = true;
    void allKeptCopies().then((found) => {
      if (live) setCopies(found);
    });
    return () => {
      live = false;
    };
  }, [summaries, openId, heard]);

  const shown = copiesElsewhere(copies, new Set(summaries.map((s) => s.id)), openId);
  if (shown.length === 0) return null;

  const toast = useAppStore.getState().toast;
  const gone = (copy: KeptCopy) => setCopies((all) => all.filter((c) => c.key !== copy.key));
  const keep = async (copy: KeptCopy) => {
    try {
      if (!(await saveRecordAs(copy.project, 'cambios sin guardar'))) return;
      await dropKept(copy.key);
      gone(copy);
    } catch (err) {
      toast(failureText(err), 'error');
    }
  };
  const discard = async (copy: KeptCopy) => {
    try {
      await dropKept(copy.key);
      gone(copy);
    } catch (err) {
      toast(failureText(err), 'error');
    }
  };

  return (
    <section aria-label={KEPT_ELSEWHERE_TITLE} className="banner info" style={{ flexDirection: 'column', alignItems: 'stretch', marginTop: 18 }}>
      <strong>{KEPT_ELSEWHERE_TITLE}</strong>
      <span className="faint" style={{ fontSize: 12 }}>
        {KEPT_ELSEWHERE_HINT}
      </span>
      <ul style={{ listStyle: 'none', margin: 0, padding: 0 }}>
        {shown.map((copy) => (
          <li key={copy.key} style={{ display: 'flex', alignItems: 'center', gap: 8, padding: '4px 0' }}>
            <span style={{ flex: 1 }}>
              «{keptName(copy)}», {formatFullDateTime(copy.keptAt)}
              {copy.root && <span className="faint"> · carpeta {copy.root}</span>}
            </span>
            <button
              type="button"
              className="btn"
              aria-label={`Guardar en un archivo los cambios de ${keptName(copy)}`}
              onClick={() => void keep(copy)}
            >
              Guardar en un archivo…
            </button>
            <button type="button" className="btn" aria-label={`Descartar los cambios de ${keptName(copy)}`} onClick={() => setDiscarding(copy)}>
              Descartar
            </button>
          </li>
        ))}
      </ul>
      {discarding && (
        <ConfirmDialog
          title="Descartar cambios sin guardar"
          danger
          confirmLabel="Descartar"
          body={`Se borran de este navegador los cambios sin guardar de «${keptName(discarding)}». Esta acción no se puede deshacer.`}
          onConfirm={() => void discard(discarding)}
          onClose={() => setDiscarding(null)}
        />
      )}
    </section>
  );
}
