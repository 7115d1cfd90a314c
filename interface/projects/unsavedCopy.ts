// The open project's unsaved changes when serve mode was started again under the tab: the
// tab can no longer write, but the page at the new address shares this browser's storage
// (same origin: same port) and takes them back when it opens the project.

import { normalizeProject } from './record';
import type { Project } from './types';

const KEY = 'vireta.unsavedProject';

interface UnsavedCopy {
  root: string;
  /** The `updatedAt` of the version on disk the changes were made on. */
  base: number | null;
  project: Project;
}

/** Keeps the copy in this browser; false when it does not fit (or storage is refused). */
export function keepUnsaved(root: string, base: number | null, project: Project): boolean {
  try {
    localStorage.setItem(KEY, JSON.stringify({ root, base, project } satisfies UnsavedCopy));
    return true;
  } catch {
    return false;
  }
}

export type TakenCopy = { kind: 'none' } | { kind: 'changes'; project: Project } | { kind: 'outdated' };

/**
 * The kept changes of this project, taken out of storage: applied only onto the version
 * they were made on; a project saved since then (from another tab) makes them outdated.
 */
export function takeUnsaved(root: string, onDisk: Project): TakenCopy {
  let copy: UnsavedCopy;
  try {
    const text = localStorage.getItem(KEY);
    if (text === null) return { kind: 'none' };
    copy = JSON.parse(text) as UnsavedCopy;
  } catch {
    return { kind: 'none' };
  }
  if (copy?.root !== root || copy.project?.id !== onDisk.id) return { kind: 'none' };
  localStorage.removeItem(KEY);
  if (copy.base !== onDisk.updatedAt) return { kind: 'outdated' };
  try {
    return { kind: 'changes', project: normalizeProject(copy.project) };
  } catch {
    return { kind: 'outdated' };
  }
}
