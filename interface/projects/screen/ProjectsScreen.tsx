import { useMemo, useRef, useState, type Ref } from 'react';
import { IS_DESKTOP } from '../../ground/channel';
import { isTextEntryTarget, MOD_KEY_LABEL } from '../../ground/keys';
import { ConfirmDialog, EmptyState, Icon, Kbd } from '../../ground/kit';
import { useAppStore } from '../../ground/store';
import { useScreenActions } from '../../ground/useScreenActions';
import { useWindowKeys } from '../../ground/useWindowKeys';
import type { UnreadableProject } from '../projectSlice';
import type { ProjectSummary } from '../types';
import { KeptElsewhere } from './KeptElsewhere';
import { ProjectDialog } from './ProjectDialog';
import { ProjectsTable, type RowActions } from './ProjectsTable';
import { deleteBody, deleteRequiresName, filterSummaries, projectsScreenKey } from './projectsScreenModel';
import { deleteReported, duplicateReported } from './reportFailures';

function SearchField({ value, onChange, inputRef }: { value: string; onChange: (v: string) => void; inputRef: Ref<HTMLInputElement> }) {
  return (
    <div style={{ position: 'relative', width: 240 }}>
      <input
        id="project-search"
        ref={inputRef}
        className="input"
        type="search"
        aria-label="Buscar proyectos"
        placeholder="Buscar proyectos"
        value={value}
        onChange={(e) => onChange(e.target.value)}
        style={{ width: '100%', paddingRight: 30 }}
      />
      <span style={{ position: 'absolute', right: 8, top: '50%', transform: 'translateY(-50%)', pointerEvents: 'none' }}>
        <Kbd>/</Kbd>
      </span>
    </div>
  );
}

/**
 * "Reintentar" of a listing: it says it is working until the answer comes, so on a slow disk
 * the user (or a test) knows which answer the screen shows, and clicks do not pile up listings.
 */
function RetryListing() {
  const [busy, setBusy] = useState(false);
  const retry = () => {
    setBusy(true);
    void useAppStore
      .getState()
      .loadSummaries()
      .finally(() => setBusy(false));
  };
  return (
    <button type="button" className="btn btn-primary" disabled={busy} aria-busy={busy} onClick={retry}>
      {busy ? 'Reintentando…' : 'Reintentar'}
    </button>
  );
}

/** A projects folder that was there and is not now, default or chosen: said, with the ways on, never made again empty. */
function MissingFolder({ folder }: { folder: string }) {
  const { go } = useAppStore.getState();
  return (
    <EmptyState
      icon="folder"
      title="No se encuentra la carpeta de proyectos"
      body={`La carpeta «${folder}» no está: se movió, se borró o no está conectado su disco. No se creó nada en su lugar. Cuando vuelva a estar, reintentá; o elegí otra carpeta en Configuración.`}
      action={
        <div style={{ display: 'flex', gap: 8 }}>
          <RetryListing />
          <button type="button" className="btn" onClick={() => go({ kind: 'settings' })}>
            Elegir otra carpeta
          </button>
        </div>
      }
    />
  );
}

/** Project folders none of which could be read: never said as an empty folder, each one's reason shown. */
function UnreadableOnly({ unreadable }: { unreadable: readonly UnreadableProject[] }) {
  const title =
    unreadable.length === 1
      ? 'No se pudo leer el proyecto de esta carpeta'
      : `No se pudieron leer los ${unreadable.length} proyectos de esta carpeta`;
  return (
    <EmptyState
      icon="error"
      title={title}
      body={
        <>
          <span>No se borró nada. Cuando el archivo esté reparado o en su lugar, reintentá.</span>
          <ul style={{ listStyle: 'none', margin: '8px 0 0', padding: 0, textAlign: 'left' }}>
            {unreadable.map((u) => (
              <li key={u.id}>
                carpeta {u.id}: {u.reason}
              </li>
            ))}
          </ul>
        </>
      }
      action={<RetryListing />}
    />
  );
}

const IMPORT_TITLE = 'Importar un proyecto exportado (.vireta), o los cambios sin guardar que se guardaron en un archivo (.json)';

function ImportButton() {
  return (
    <button
      type="button"
      className="btn"
      disabled={!IS_DESKTOP}
      title={IS_DESKTOP ? IMPORT_TITLE : 'Disponible en la app de escritorio'}
      onClick={() => void useAppStore.getState().importProject()}
    >
      <Icon name="upload" size={14} /> Importar
    </button>
  );
}

export function ProjectsScreen() {
  const summaries = useAppStore((s) => s.summaries);
  const projectsDir = useAppStore((s) => s.settings.projectsDir);
  const missingFolder = useAppStore((s) => s.projectsFolderMissing);
  const unreadable = useAppStore((s) => s.unreadableProjects);
  const [search, setSearch] = useState('');
  // Back from the settings that "Configurar" opened, the new project dialog opens again with what was typed.
  const [creating, setCreating] = useState(() => useAppStore.getState().projectDraft?.on === 'projects');
  const [editing, setEditing] = useState<ProjectSummary | null>(null);
  const [deleting, setDeleting] = useState<ProjectSummary | null>(null);
  const searchRef = useRef<HTMLInputElement>(null);
  const rows = useMemo(() => filterSummaries(summaries, search), [summaries, search]);

  // Ctrl/Cmd+N is the menu bar's, which works on every screen and asks this one for the dialog.
  useWindowKeys((e) => {
    if (projectsScreenKey(e, isTextEntryTarget(e.target)) !== 'search' || !searchRef.current) return;
    e.preventDefault();
    searchRef.current.focus();
  });
  const hasProjects = summaries.length > 0;
  useScreenActions({
    'projects.new': { label: 'Nuevo proyecto', enabled: true, run: () => setCreating(true) },
    'projects.search': hasProjects && { label: 'Buscar proyectos', enabled: true, run: () => searchRef.current?.focus() },
  });

  const get = useAppStore.getState;
  const actions: RowActions = {
    open: (s) => void get().openProject(s.id),
    edit: setEditing,
    duplicate: (s) => void duplicateReported(get, s),
    exportFile: (s) => void get().exportProject(s.id),
    remove: setDeleting,
  };

  return (
    <>
      <div style={{ display: 'flex', alignItems: 'center', gap: 10, marginBottom: 18 }}>
        <h1 style={{ flex: 1, margin: 0, fontSize: 20, fontWeight: 600 }}>Proyectos</h1>
        {hasProjects && (
          <>
            <SearchField value={search} onChange={setSearch} inputRef={searchRef} />
            <ImportButton />
          </>
        )}
        <button type="button" className="btn btn-primary" onClick={() => setCreating(true)}>
          <Icon name="plus" size={14} /> Nuevo proyecto <Kbd>{`${MOD_KEY_LABEL} N`}</Kbd>
        </button>
      </div>
      {hasProjects ? (
        <>
          <ProjectsTable rows={rows} search={search} actions={actions} />
          <p className="faint" style={{ fontSize: 12, margin: '12px 2px 0' }}>
            Duplicar copia etiquetas, prompt y ejemplos marcados (no los análisis): sirve para reutilizarlos en otro estudio.
          </p>
        </>
      ) : missingFolder !== null && missingFolder === projectsDir ? (
        <MissingFolder folder={missingFolder} />
      ) : unreadable.length > 0 ? (
        <UnreadableOnly unreadable={unreadable} />
      ) : (
        <EmptyState
          icon="folder"
          title="Todavía no tenés proyectos"
          body="Un proyecto reúne las imágenes de ejemplo, las etiquetas, el prompt y los análisis de un estudio. Nada se comparte entre proyectos."
          action={
            <div style={{ display: 'flex', gap: 8 }}>
              <button type="button" className="btn btn-primary" onClick={() => setCreating(true)}>
                Crear el primer proyecto
              </button>
              {/* A project's archive or unsaved changes in a file can come back into an empty folder too. */}
              {IS_DESKTOP && <ImportButton />}
            </div>
          }
        />
      )}
      <KeptElsewhere />
      {creating && <ProjectDialog onClose={() => setCreating(false)} />}
      {editing && <ProjectDialog existing={editing} onClose={() => setEditing(null)} />}
      {deleting && (
        <ConfirmDialog
          title="Eliminar proyecto"
          danger
          confirmLabel="Eliminar"
          body={deleteBody(deleting, IS_DESKTOP)}
          requireText={deleteRequiresName(deleting) ? deleting.name : undefined}
          onConfirm={() => void deleteReported(get, deleting)}
          onClose={() => setDeleting(null)}
        />
      )}
    </>
  );
}
