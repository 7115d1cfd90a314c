// The open project's state as every writer and every way out of the tab sees it. The
// autosave learns most of it (a save refused, the project gone), any writer may learn that
// the project is gone (`markProjectGone`); an import, a document, the notes file, the save
// itself and the ways to another project or out of the tab ask here rather than decide
// for themselves, so a gone project is refused alike by all of them.

import { processLost } from '../ground/channel';
import { CodedError, toCodedError } from '../ground/errors';
import type { AppState } from '../ground/store/types';
import { GONE } from './storageApi';
import type { Project } from './types';

export const GONE_TEXT = 'El proyecto ya no está en la carpeta de proyectos (se borró o se movió, o la carpeta ya no está donde estaba)';

/**
 * none: no project open; saved: on disk as shown; unsaved: changes a save will write;
 * conflict: a save was refused for another version on disk; gone: the project, or its
 * projects folder, is no longer where it was read from; lost: the process behind the page
 * cannot be reached or was started again, with changes not on disk.
 */
export type OpenProjectState = 'none' | 'saved' | 'unsaved' | 'conflict' | 'gone' | 'lost';

type Seen = Pick<AppState, 'project' | 'save'>;

export function openProjectState(s: Seen): OpenProjectState {
  if (!s.project) return 'none';
  if (s.save.gone) return 'gone';
  if (s.save.conflict) return 'conflict';
  if (s.save.status === 'saved') return 'saved';
  return processLost() !== null ? 'lost' : 'unsaved';
}

/**
 * Whether the files of project `id` (the open one when omitted) may be written now. Not
 * while it is gone: a write would make its folder again at the old place, under a disk's
 * mount point or where a moved folder can no longer come back to.
 */
export function canWriteProject(s: Seen, id?: string): boolean {
  if (!s.project || (id !== undefined && s.project.id !== id)) return true;
  return openProjectState(s) !== 'gone';
}

/** The refusal of a write to a gone project, as the save words it. */
export function goneRefusal(): CodedError {
  return new CodedError(GONE, GONE_TEXT);
}

/** A storage answer that says the project, or its projects folder, is no longer there. */
export function isGoneAnswer(err: unknown): boolean {
  return toCodedError(err).code === GONE;
}

/** The save state of a project found gone: held as a refusal, so nothing is written until the user chooses. */
export function goneSave(save: AppState['save']): AppState['save'] {
  return { ...save, status: 'error', error: GONE_TEXT, conflict: true, gone: true };
}

// Versions of an open project whose content is safe although no save can write them: kept
// in a file by the user, or unchanged since they were on disk when the project went.
const safe = new WeakSet<Project>();

export function noteSafe(project: Project): void {
  safe.add(project);
}

/**
 * Whether the tab may close the open project without losing anything: nothing is
 * unsaved, or a refused version (another on disk, or the project gone) is the one the user
 * put in a file or had not changed.
 */
export function canLetGo(s: Seen): boolean {
  if (!s.project || s.save.status === 'saved') return true;
  return s.save.conflict === true && safe.has(s.project);
}
