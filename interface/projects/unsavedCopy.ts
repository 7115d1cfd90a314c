// The open project's unsaved changes when serve mode was started again under the tab: the
// tab can no longer write, but the page at the new address shares this browser's storage
// (same origin: same port) and takes them back when it opens the project. Every page keeps
// its own copy of each project, so two old tabs never erase each other's changes, and a
// copy leaves storage only once its text is in the open project or in a file.

import { makeId } from '../ground/ids';
import { saveBytesAs } from './dialogs';
import { normalizeProject } from './record';
import type { Project } from './types';

const PREFIX = 'vireta.unsavedProject.';
/** Where earlier versions kept their one copy, of whichever project it was. */
const FORMER_KEY = 'vireta.unsavedProject';
/** This page's: a copy it keeps again of a project replaces its own earlier one, and no other. */
const PAGE_ID = makeId('t_').slice(2);

interface StoredCopy {
  root: string;
  /** The `updatedAt` of the version on disk the changes were made on. */
  base: number | null;
  project: Project;
  /** When it was kept (absent in copies of earlier versions). */
  keptAt?: number;
}

export interface KeptCopy {
  /** Its storage key, for `dropKept`. */
  key: string;
  base: number | null;
  keptAt: number;
  /** As it was stored: not yet checked. */
  project: Project;
}

const copyKey = (projectId: string, pageId: string) => `${PREFIX}${projectId}.${pageId}`;

/** Keeps the copy in this browser; false when it does not fit (or storage is refused). */
export function keepUnsaved(root: string, base: number | null, project: Project): boolean {
  try {
    localStorage.setItem(copyKey(project.id, PAGE_ID), JSON.stringify({ root, base, project, keptAt: Date.now() } satisfies StoredCopy));
    return true;
  } catch {
    return false;
  }
}

// The single copy of earlier versions goes under a key of its project's; the old key is
// removed only once the text is stored under the new one.
function moveFormerCopy(): void {
  const text = localStorage.getItem(FORMER_KEY);
  if (text === null) return;
  let id: unknown;
  try {
    id = (JSON.parse(text) as Partial<StoredCopy> | null)?.project?.id;
  } catch {
    return;
  }
  if (typeof id !== 'string') return;
  try {
    localStorage.setItem(copyKey(id, 'anterior'), text);
  } catch {
    return;
  }
  localStorage.removeItem(FORMER_KEY);
}

/** The copies kept of one project of this projects folder, the oldest first. */
export function keptCopies(root: string, projectId: string): KeptCopy[] {
  moveFormerCopy();
  const prefix = `${PREFIX}${projectId}.`;
  const keys: string[] = [];
  for (let i = 0; i < localStorage.length; i++) {
    const key = localStorage.key(i);
    if (key?.startsWith(prefix)) keys.push(key);
  }
  const copies: KeptCopy[] = [];
  for (const key of keys) {
    try {
      const copy = JSON.parse(localStorage.getItem(key) ?? 'null') as Partial<StoredCopy> | null;
      if (copy?.root !== root || copy.project?.id !== projectId) continue;
      copies.push({ key, base: typeof copy.base === 'number' ? copy.base : null, keptAt: Number(copy.keptAt) || 0, project: copy.project });
    } catch {
      // A text that is not a copy is left as it is.
    }
  }
  return copies.sort((a, b) => a.keptAt - b.keptAt);
}

export function dropKept(key: string): void {
  localStorage.removeItem(key);
}

export interface KeptForProject {
  /** The copy that comes back: the latest kept of those made on the version on disk. */
  changes: { key: string; project: Project } | null;
  /** The others, oldest first: made on another version, or beside the one that comes back. */
  aside: KeptCopy[];
}

/**
 * What to do with the copies kept of the project just read from disk. Only one copy can come
 * back onto the version on disk (a second one would replace the first one's changes); the
 * rest stay in storage until the user has them in a file.
 */
export function keptFor(root: string, onDisk: Project): KeptForProject {
  const copies = keptCopies(root, onDisk.id);
  for (let i = copies.length - 1; i >= 0; i--) {
    if (copies[i].base !== onDisk.updatedAt) continue;
    try {
      const project = normalizeProject(copies[i].project);
      return { changes: { key: copies[i].key, project }, aside: copies.filter((_, j) => j !== i) };
    } catch {
      // Left aside with the others: its text can still be saved.
    }
  }
  return { changes: null, aside: copies };
}

/** The project's record as a JSON file where the user chooses; false when the dialog was cancelled. */
export function saveRecordAs(project: Project, note: string): Promise<boolean> {
  const name = `${(project.name || 'proyecto').replace(/[\\/:*?"<>|]/g, '_')} (${note}).json`;
  const bytes = new TextEncoder().encode(JSON.stringify(project, null, 2));
  return saveBytesAs(name, bytes, 'json', 'application/json', project.id);
}
