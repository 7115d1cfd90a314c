// What the context screen's buttons do, apart from the screen.

import { invoke } from '../ground/channel';
import { useAppStore } from '../ground/store';
import { failureText, wordedFailure } from '../ground/errors';
import { contextMarkdown } from '../projects/journal';
import { storageApi } from '../projects/storageApi';

export async function copyDocument(text: string): Promise<void> {
  const { toast } = useAppStore.getState();
  try {
    await navigator.clipboard.writeText(text);
    toast('Documento copiado', 'ok');
  } catch {
    toast('No se pudo copiar', 'error');
  }
}

/** Saves, writes CONTEXTO.md as the saved project says and shows it in the file manager. */
export async function revealContextFile(): Promise<void> {
  const store = useAppStore.getState();
  try {
    await store.saveNow();
    const { project, save, settings } = useAppStore.getState();
    if (!project) return;
    if (save.status === 'error') throw wordedFailure(save.error ?? 'No se pudo guardar el proyecto');
    const path = await storageApi.writeContext(settings.projectsDir, project.id, contextMarkdown(project));
    if (!path) return;
    await invoke('opener.reveal', { path });
  } catch (err) {
    store.toast(`No se pudo mostrar el archivo: ${failureText(err)}`, 'error');
  }
}
