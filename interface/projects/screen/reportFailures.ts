// The store's create, rename, duplicate and delete reject without a toast of their own;
// the screen says what failed, so no failure passes silently.

import type { AppState } from '../../ground/store/types';
import { failureText } from '../../ground/errors';
import type { ProjectSummary } from '../types';

type Get = () => AppState;

async function reported(get: Get, action: () => Promise<void>, failure: string): Promise<boolean> {
  try {
    await action();
    return true;
  } catch (err) {
    get().toast(`${failure}: ${failureText(err)}`, 'error');
    return false;
  }
}

export function duplicateReported(get: Get, summary: Pick<ProjectSummary, 'id' | 'name'>): Promise<boolean> {
  return reported(get, () => get().duplicateProject(summary.id), `No se pudo duplicar «${summary.name}»`);
}

export function deleteReported(get: Get, summary: Pick<ProjectSummary, 'id' | 'name'>): Promise<boolean> {
  return reported(get, () => get().deleteProject(summary.id), `No se pudo eliminar «${summary.name}»`);
}
