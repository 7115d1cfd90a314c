// What the project dialog's submit does with the store: create a project, or rename one
// and move it to another provider or model. Every failure rejects, so the dialog stays open.

import type { ProviderId } from '../../providers/catalog';
import type { AppState } from '../../ground/store/types';
import type { Project, ProjectSummary } from '../types';
import { interfaceError, wordedFailure } from '../../ground/errors';

export interface ProjectForm {
  name: string;
  description: string;
  provider: ProviderId;
  model: string;
}

export const PROVIDER_LOCKED_BY_RUN = 'Hay un análisis en curso: pausalo para cambiar de proveedor.';

/** True when the dialog may close: false means the store refused and said why in a toast. */
export async function submitProjectForm(get: () => AppState, existing: ProjectSummary | undefined, form: ProjectForm): Promise<boolean> {
  const name = form.name.trim();
  if (name === '') return false;
  if (!existing) return get().createProject({ name, description: form.description, provider: form.provider, model: form.model });

  const engineChanged = form.provider !== existing.provider || form.model !== existing.model;
  const state = get();
  // A run reads the open project's provider as it goes; switching under it is refused, as in the model picker.
  if (engineChanged && state.project?.id === existing.id && state.runner.active) throw interfaceError(PROVIDER_LOCKED_BY_RUN);

  await state.renameProject(existing.id, name, form.description.trim());
  if (!engineChanged) return true;

  const move = (p: Project) => (p.provider === form.provider && p.model === form.model ? p : { ...p, provider: form.provider, model: form.model });
  if (get().project?.id === existing.id) {
    get().updateProject(move);
    await get().saveNow();
    const save = get().save;
    if (save.status === 'error') throw wordedFailure(save.error ?? 'No se pudo guardar el proyecto');
    return true;
  }
  await get().changeSavedProject(existing.id, move);
  await get().loadSummaries();
  return true;
}
