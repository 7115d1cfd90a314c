import { useSyncExternalStore } from 'react';
import { ADDRESS_HINT, onProcessLost, processLost, serveRefusal } from '../ground/channel';
import { Icon } from '../ground/kit/Icon';
import { downloadUnsaved, onUnsavedChange, unsavedState, type UnsavedState } from '../projects/unsavedKeeper';
import { useAppStore } from './store';

export const KEEP_IN_FILE = 'Guardar en un archivo…';
export const KEEPING = 'Guardando en este navegador los cambios sin guardar…';
// The page cannot tell whether a page of the new address has saved the project since: a copy
// made on an older version is not applied there, only offered as a file.
export const KEPT_FOR_NEW_ADDRESS =
  'Los cambios sin guardar quedaron en este navegador. Al abrir el proyecto desde la dirección nueva se recuperan, ' +
  'salvo que el proyecto ya se haya guardado desde allí: en ese caso no se aplican y se ofrecen para guardarlos en un archivo.';
export const NOT_KEPT = (name: string) =>
  `Los cambios sin guardar de «${name}» no entran en el almacenamiento de este navegador y no están en el disco: guardalos en un archivo antes de cerrar esta pestaña.`;
export const UNREACHABLE_UNSAVED = (name: string) =>
  `No hay conexión con el proceso de Vireta y los cambios sin guardar de «${name}» no están en el disco. ` +
  'Si Vireta se inició de nuevo en otra dirección, esa dirección no puede leerlos de este navegador: guardalos en un archivo antes de cerrar esta pestaña.';
export const IN_FILE = (file: string) => `Están en «${file}», en la carpeta de descargas del navegador.`;

/** The words for the changes this tab still holds; none before they are kept somewhere or known not to be. */
export function unsavedWords(state: UnsavedState, lost: 'refused' | 'unreachable' | null, name: string): string | null {
  if (!state.atRisk || lost === null) return null;
  const parts: string[] = [];
  if (lost === 'unreachable') parts.push(UNREACHABLE_UNSAVED(name));
  else if (state.copy === 'keeping' || state.copy === 'none') parts.push(KEEPING);
  else parts.push(state.copy === 'kept' ? KEPT_FOR_NEW_ADDRESS : NOT_KEPT(name));
  if (state.file) parts.push(IN_FILE(state.file));
  return parts.join(' ');
}

/**
 * Across every screen, once serve mode has refused this tab or its process stopped
 * answering: where the unsaved changes are, and a file for them that needs no process.
 */
export function ServeRefusalBanner() {
  const refusal = useSyncExternalStore(onProcessLost, serveRefusal);
  const lost = useSyncExternalStore(onProcessLost, processLost);
  const unsaved = useSyncExternalStore(onUnsavedChange, unsavedState);
  const name = useAppStore((s) => s.project?.name ?? '');
  const words = unsavedWords(unsaved, lost, name);
  if (refusal === null && words === null) return null;
  // The address to open is said only once the changes are kept, or known not to fit.
  const keeping = lost === 'refused' && words === KEEPING;
  const head = refusal === null ? '' : keeping ? refusal.replace(ADDRESS_HINT, '').trim() : refusal;
  return (
    <div role="alert" className="banner danger" style={{ margin: 8, flex: 'none' }}>
      <Icon name="error" style={{ color: 'var(--danger)', flex: 'none' }} />
      <span style={{ flex: 1 }}>{[head, words].filter(Boolean).join(' ')}</span>
      {unsaved.atRisk && (
        <button type="button" className="btn" onClick={downloadUnsaved}>
          {KEEP_IN_FILE}
        </button>
      )}
    </div>
  );
}
