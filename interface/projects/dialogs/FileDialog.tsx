// The file dialog drawn by the page in serve mode, where no native dialog can open.
// It answers like the shell's dialogs, after the native side has recorded the choice.

import { useEffect, useMemo, useRef, useState } from 'react';
import { ConfirmDialog, Icon, Modal } from '../../ground/kit';
import { errorText } from '../../ground/errors';
import { FolderListing } from './FolderListing';
import {
  askListing,
  joinPath,
  keptChoice,
  listingVerdict,
  modeOf,
  pressKind,
  resolveSaveName,
  splitDefaultPath,
  visibleEntries,
  type DirEntry,
  type Listing,
  type ListingRequests,
  type OpenAnswer,
  type OpenOptions,
  type Press,
  type SaveOptions,
} from './fileDialogModel';
import { choosePaths, listFolder } from './dialogApi';

export interface FileDialogProps {
  kind: 'open' | 'save';
  options: OpenOptions | SaveOptions;
  onDone: (answer: OpenAnswer) => void;
}

const TITLES = { open: 'Abrir', folder: 'Elegir carpeta', save: 'Guardar como' };
const ACCEPT = { open: 'Abrir', folder: 'Elegir esta carpeta', save: 'Guardar' };

export function FileDialog({ kind, options, onDone }: FileDialogProps) {
  const mode = modeOf(kind, options);
  const multiple = mode === 'open' && Boolean((options as OpenOptions).multiple);
  const start = useMemo(() => splitDefaultPath(options.defaultPath), [options.defaultPath]);
  const [listing, setListing] = useState<Listing | null>(null);
  const [pathText, setPathText] = useState('');
  const [error, setError] = useState<string | null>(null);
  const [selected, setSelected] = useState<string[]>([]);
  const [selectedFolder, setSelectedFolder] = useState<string | null>(null);
  const lastPress = useRef<Press | null>(null);
  const [name, setName] = useState(mode === 'save' ? start.name : '');
  const [overwrite, setOverwrite] = useState<string | null>(null);

  const requests = useRef<ListingRequests>({ asked: 0, edits: 0 });
  const shownPath = useRef<string | null>(null);
  // Until the folder asked for last is drawn, nothing is taken from the one on display.
  const [pending, setPending] = useState(true);

  const load = (path?: string, fallBackHome = false): Promise<void> => {
    const ticket = askListing(requests.current);
    setPending(true);
    return listFolder(path).then(
      (next) => {
        const verdict = listingVerdict(requests.current, ticket);
        if (verdict === 'stale') return;
        const shown = shownPath.current;
        shownPath.current = next.path;
        setPending(false);
        setListing(next);
        if (verdict === 'draw') setPathText(next.path);
        setSelected((files) => files.filter((f) => keptChoice(shown, next, f, false) !== null));
        setSelectedFolder((folder) => keptChoice(shown, next, folder, true));
        lastPress.current = null;
        setError(null);
      },
      (err: unknown) => {
        if (listingVerdict(requests.current, ticket) === 'stale') return;
        if (fallBackHome) return load(undefined);
        setPending(false);
        setError(errorText(err));
      },
    );
  };

  const typeRoute = (text: string) => {
    requests.current.edits += 1;
    setPathText(text);
  };

  useEffect(() => {
    void load(start.dir, start.dir !== undefined);
    // eslint-disable-next-line react-hooks/exhaustive-deps -- only the first listing follows the proposed path
  }, []);

  const entries = useMemo(() => (listing ? visibleEntries(listing.entries, mode, options.filters) : []), [listing, mode, options.filters]);

  const finish = (paths: string[]) =>
    choosePaths(paths).then(
      (chosen) => onDone(multiple ? chosen : (chosen[0] ?? null)),
      (err: unknown) => setError(errorText(err)),
    );

  const select = (entry: DirEntry) => {
    if (entry.dir) {
      setSelectedFolder(entry.name);
      setSelected([]);
      return;
    }
    setSelectedFolder(null);
    const file = entry.name;
    if (mode === 'save') setName(file);
    else setSelected(multiple ? (selected.includes(file) ? selected.filter((n) => n !== file) : [...selected, file]) : [file]);
  };

  // Opens a folder or takes a file: a double click or Enter on its row.
  const activate = (entry: DirEntry) => {
    if (!listing) return;
    if (entry.dir) return void load(joinPath(listing.path, entry.name));
    if (mode === 'save') {
      setName(entry.name);
      return saveAs(entry.name);
    }
    const files = !multiple ? [entry.name] : selected.includes(entry.name) ? selected : [...selected, entry.name];
    void finish(files.map((n) => joinPath(listing.path, n)));
  };

  // A click selects; only the second press of a double click on the same row opens or takes it.
  const press = (entry: DirEntry, count: number, at: number) => {
    if (!listing) return;
    const row = JSON.stringify([listing.path, entry.dir, entry.name]);
    const kind = pressKind(lastPress.current, row, count, at);
    lastPress.current = kind === 'single' ? { row, at } : null;
    if (kind === 'single') select(entry);
    else if (kind === 'double') activate(entry);
  };

  const saveAs = (typed: string) => {
    if (!listing) return;
    const check = resolveSaveName(typed, options.filters);
    if ('error' in check) return setError(check.error);
    const existing = listing.entries.find((e) => e.name === check.name);
    if (existing?.dir) return setError(`Ya hay una carpeta llamada «${check.name}»`);
    if (existing) return setOverwrite(check.name);
    void finish([joinPath(listing.path, check.name)]);
  };

  const accept = () => {
    if (!listing || pending) return;
    if (mode === 'folder') return void finish([selectedFolder === null ? listing.path : joinPath(listing.path, selectedFolder)]);
    if (mode === 'open') return void (selected.length > 0 && finish(selected.map((n) => joinPath(listing.path, n))));
    saveAs(name);
  };

  const canAccept = listing !== null && !pending && (mode !== 'open' || selected.length > 0) && (mode !== 'save' || name.trim() !== '');
  const footer = (
    <>
      <button type="button" className="btn" onClick={() => onDone(null)}>
        Cancelar
      </button>
      <button type="button" className="btn btn-primary" disabled={!canAccept} onClick={accept}>
        {ACCEPT[mode]}
      </button>
    </>
  );

  return (
    <Modal title={options.title ?? TITLES[mode]} onClose={() => onDone(null)} width={560} footer={footer}>
      <div style={{ display: 'flex', flexDirection: 'column', gap: 10 }}>
        <form
          style={{ display: 'flex', gap: 6 }}
          onSubmit={(e) => {
            e.preventDefault();
            void load(pathText.trim() || undefined);
          }}
        >
          <button
            type="button"
            className="btn btn-icon"
            title="Carpeta superior"
            aria-label="Carpeta superior"
            disabled={!listing?.parent}
            onClick={() => listing?.parent && void load(listing.parent)}
          >
            <Icon name="chevronLeft" />
          </button>
          <input className="input" aria-label="Ruta" value={pathText} onChange={(e) => typeRoute(e.target.value)} />
          <button type="submit" className="btn">
            Ir
          </button>
        </form>
        {error && (
          <div className="banner danger" role="alert">
            {error}
          </div>
        )}
        <div className="scroll" style={{ height: 280, border: '1px solid var(--line)', borderRadius: 8, padding: 4 }}>
          <FolderListing entries={entries} selected={selected} selectedFolder={selectedFolder} onPress={press} onActivate={activate} />
        </div>
        {mode === 'save' && (
          <div className="field">
            <label className="field-label" htmlFor="file-dialog-name">
              Nombre
            </label>
            <input
              id="file-dialog-name"
              className="input"
              value={name}
              autoFocus
              onChange={(e) => setName(e.target.value)}
              onKeyDown={(e) => {
                if (e.key === 'Enter') accept();
              }}
            />
          </div>
        )}
      </div>
      {overwrite !== null && listing && (
        <ConfirmDialog
          title="Reemplazar archivo"
          body={`Ya existe «${overwrite}» en esta carpeta. ¿Querés reemplazarlo?`}
          confirmLabel="Reemplazar"
          danger
          onConfirm={() => void finish([joinPath(listing.path, overwrite)])}
          onClose={() => setOverwrite(null)}
        />
      )}
    </Modal>
  );
}
