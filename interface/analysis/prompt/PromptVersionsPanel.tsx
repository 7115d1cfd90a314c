import { useState } from 'react';
import type { Project, PromptVersion } from '../../projects/types';
import { formatDateTime } from '../../ground/format';
import { makeId } from '../../ground/ids';
import { ConfirmDialog } from '../../ground/kit/ConfirmDialog';
import { NameDialog } from '../../ground/kit/NameDialog';
import { useAppStore } from '../../ground/store';
import {
  baseVersion,
  hasUnsavedDraft,
  nextVersionName,
  restoredToast,
  versionsNewestFirst,
  withRestoredVersion,
  withSavedVersion,
} from './promptModel';

function SaveVersionDialog({ project, onClose }: { project: Project; onClose: () => void }) {
  const save = (name: string) => {
    const { updateProject, toast } = useAppStore.getState();
    const id = makeId('v_');
    updateProject((p) => withSavedVersion(p, name, id, Date.now()).project);
    const saved = useAppStore.getState().project?.prompt.versions.find((v) => v.id === id);
    if (saved) toast(`Versión «${saved.name}» guardada`, 'ok');
  };
  return (
    <NameDialog
      title="Guardar versión del prompt"
      width={380}
      initial={nextVersionName(project.prompt)}
      hint="Por ejemplo: «v2 · ignora bordes». Se registra en cada análisis que la use."
      onSave={save}
      onClose={onClose}
    />
  );
}

export function PromptVersionsPanel({ project }: { project: Project }) {
  const [saving, setSaving] = useState(false);
  const [confirm, setConfirm] = useState<PromptVersion | null>(null);
  const draft = hasUnsavedDraft(project);
  const base = baseVersion(project);
  const versions = versionsNewestFirst(project.prompt);
  const restore = (v: PromptVersion) => {
    const { updateProject } = useAppStore.getState();
    updateProject((p) => withRestoredVersion(p, v.id));
    const { project: restored, toast } = useAppStore.getState();
    if (!restored) return;
    const told = restoredToast(v, restored);
    toast(told.text, told.kind);
  };
  return (
    <section className="panel pt-panel" aria-label="Versiones">
      <div className="pt-panel-head">
        <span className="panel-title">Versiones</span>
        <button
          type="button"
          className="btn btn-sm"
          disabled={!draft}
          title={base ? 'No hay cambios desde la última versión' : undefined}
          onClick={() => setSaving(true)}
        >
          Guardar versión
        </button>
      </div>
      {versions.length === 0 ? (
        <p className="faint pt-note">
          Todavía no guardaste versiones. Guardá una antes de analizar para poder comparar resultados entre versiones del prompt.
        </p>
      ) : (
        <ul className="pt-versions">
          {draft && (
            <li>
              <span>Borrador actual</span>
              <span className="pt-mark warn">sin guardar</span>
            </li>
          )}
          {versions.map((v) => (
            <li key={v.id} data-version={v.name}>
              <span className="ellipsis">
                {v.name} <span className="faint">· {formatDateTime(v.createdAt)}</span>
              </span>
              {v.id === base?.id ? (
                <span className="pt-mark ok">Actual</span>
              ) : (
                <button type="button" className="btn btn-ghost btn-sm" onClick={() => (draft ? setConfirm(v) : restore(v))}>
                  Restaurar
                </button>
              )}
            </li>
          ))}
        </ul>
      )}
      {saving && <SaveVersionDialog project={project} onClose={() => setSaving(false)} />}
      {confirm && (
        <ConfirmDialog
          title={`Restaurar «${confirm.name}»`}
          body="El borrador actual tiene cambios sin guardar como versión y se van a reemplazar. Si querés conservarlos, guardalos primero como versión."
          confirmLabel="Restaurar"
          onConfirm={() => restore(confirm)}
          onClose={() => setConfirm(null)}
        />
      )}
    </section>
  );
}
