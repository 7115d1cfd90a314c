// The open project's unsaved changes when they cannot reach the disk (serve mode started
// again under the tab, the process gone, a save refused for another version): the tab can
// no longer write, but a page of the same address shares this browser's storage and takes
// them back when it opens the project, or at once when it has it open on the version they
// were made on. A copy belongs to its project and version, not to the projects folder it
// was read from: a folder moved elsewhere (another disk) still gets its copies back, and a
// project in no folder the page lists has its copies offered on the projects screen. Every page keeps its own copy of each project, so two old tabs never erase
// each other's changes, and a copy leaves storage only once its text is in the open
// project or in a file.
//
// Copies go to the browser's database, which holds records far larger than local storage
// (a few million characters); its writes finish later, so they are made as soon as a save
// fails, and local storage is left for the last moment, when the page goes.

import { createStore, del, get, keys, promisifyRequest, type UseStore } from 'idb-keyval';
import { processLost } from '../ground/channel';
import { makeId } from '../ground/ids';
import { jsonText } from '../ground/jsonText';
import { saveBytesAs } from './dialogs';
import { normalizeProject } from './record';
import type { Project } from './types';

const PREFIX = 'vireta.unsavedProject.';
/** Where earlier versions kept their one copy, of whichever project it was. */
const FORMER_KEY = 'vireta.unsavedProject';
/** Keys of copies in the browser's database; the rest are local-storage keys. */
const DB_KEY = 'db:';
/** This page's: a copy it keeps again of a project replaces its own earlier one, and no other. */
const PAGE_ID = makeId('t_').slice(2);
const CHANNEL = 'vireta.unsavedProject';

interface StoredCopy {
  root: string;
  /** The `updatedAt` of the version on disk the changes were made on. */
  base: number | null;
  project: Project;
  /** When it was kept (absent in copies of earlier versions). */
  keptAt?: number;
  /** The `updatedAt` a save of these same changes, under way when they were kept, gives the record. */
  landsAs?: number;
}

export interface KeptCopy {
  /** Its storage key, for `dropKept`. */
  key: string;
  /** The projects folder the project was read from when the copy was kept. */
  root: string;
  base: number | null;
  keptAt: number;
  landsAs: number | null;
  /** As it was stored: not yet checked. */
  project: Project;
}

const copyKey = (projectId: string, pageId: string) => `${PREFIX}${projectId}.${pageId}`;
const dbKey = (projectId: string, pageId: string) => `${projectId}.${pageId}`;

let db: UseStore | null = null;
function copies(): UseStore {
  return (db ??= createStore('vireta-unsaved', 'copies'));
}

let channel: BroadcastChannel | null | undefined;
function broadcast(): BroadcastChannel | null {
  if (channel === undefined) channel = typeof BroadcastChannel === 'undefined' ? null : new BroadcastChannel(CHANNEL);
  return channel;
}

function told(projectId: string): void {
  broadcast()?.postMessage({ projectId });
}

/** Listens for copies kept by other pages of this address; answers the function that stops. */
export function onCopyKept(listener: (projectId: string) => void): () => void {
  const fromChannel = (e: MessageEvent<{ projectId?: unknown }>) => {
    if (typeof e.data?.projectId === 'string') listener(e.data.projectId);
  };
  const fromStorage = (e: StorageEvent) => {
    const id = e.key?.startsWith(PREFIX) && e.newValue !== null ? e.key.slice(PREFIX.length).split('.')[0] : undefined;
    if (id) listener(id);
  };
  broadcast()?.addEventListener('message', fromChannel);
  window.addEventListener('storage', fromStorage);
  return () => {
    broadcast()?.removeEventListener('message', fromChannel);
    window.removeEventListener('storage', fromStorage);
  };
}

/**
 * Keeps the copy in the browser's database; false when it cannot (no room, or storage refused)
 * or was called off. `page`: another owner than this page (a file brought back), whose copy
 * no save here drops. `signal`: the copy is no longer needed (a save wrote the changes): a
 * write not yet done is rolled back, so a large record's copy is not waited for, nor left behind.
 * `landsAs`: a save of these same changes was under way (see `keptFor`).
 */
export async function keepCopy(
  root: string,
  base: number | null,
  project: Project,
  page: string = PAGE_ID,
  signal?: AbortSignal,
  landsAs?: number,
): Promise<boolean> {
  if (signal?.aborted) return false;
  try {
    await copies()('readwrite', (store) => {
      const done = promisifyRequest(store.transaction);
      const callOff = () => {
        try {
          store.transaction.abort();
        } catch {
          // Already written: the removal that follows takes it away.
        }
      };
      if (signal?.aborted) callOff();
      else {
        signal?.addEventListener('abort', callOff, { once: true });
        store.put({ root, base, project, keptAt: Date.now(), landsAs } satisfies StoredCopy, dbKey(project.id, page));
      }
      return done.finally(() => signal?.removeEventListener('abort', callOff));
    });
  } catch {
    return false;
  }
  // The copy this page left in local storage is older than this one.
  localStorage.removeItem(copyKey(project.id, page));
  told(project.id);
  return true;
}

/** Keeps the copy in local storage at once (for a page that is going); false when it does not fit. */
export function keepUnsaved(root: string, base: number | null, project: Project): boolean {
  try {
    localStorage.setItem(copyKey(project.id, PAGE_ID), jsonText({ root, base, project, keptAt: Date.now() } satisfies StoredCopy));
  } catch {
    return false;
  }
  told(project.id);
  return true;
}

/** Removes this page's copies of a project: its changes reached the disk. */
export async function dropOwnCopies(projectId: string): Promise<void> {
  localStorage.removeItem(copyKey(projectId, PAGE_ID));
  await del(dbKey(projectId, PAGE_ID), copies()).catch(() => undefined);
}

export function isOwnCopy(key: string): boolean {
  return key.endsWith(`.${PAGE_ID}`);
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

/** `projectId`: only a copy of that project; none: a copy of any. */
function asKept(key: string, copy: Partial<StoredCopy> | null | undefined, projectId?: string): KeptCopy | null {
  const id: unknown = copy?.project?.id;
  if (typeof id !== 'string' || (projectId !== undefined && id !== projectId)) return null;
  return {
    key,
    root: typeof copy!.root === 'string' ? copy!.root : '',
    base: typeof copy!.base === 'number' ? copy!.base : null,
    keptAt: Number(copy!.keptAt) || 0,
    landsAs: typeof copy!.landsAs === 'number' ? copy!.landsAs : null,
    project: copy!.project!,
  };
}

async function databaseCopies(projectId?: string): Promise<KeptCopy[]> {
  try {
    const store = copies();
    const found: KeptCopy[] = [];
    for (const key of await keys(store)) {
      if (typeof key !== 'string' || (projectId !== undefined && !key.startsWith(`${projectId}.`))) continue;
      const copy = asKept(DB_KEY + key, await get<Partial<StoredCopy>>(key, store), projectId);
      if (copy) found.push(copy);
    }
    return found;
  } catch {
    // A browser without the database (or one that refuses it) has only local storage.
    return [];
  }
}

async function copiesOf(projectId?: string): Promise<KeptCopy[]> {
  moveFormerCopy();
  const prefix = projectId === undefined ? PREFIX : `${PREFIX}${projectId}.`;
  const found: KeptCopy[] = [];
  for (let i = 0; i < localStorage.length; i++) {
    const key = localStorage.key(i);
    if (!key?.startsWith(prefix)) continue;
    try {
      const copy = asKept(key, JSON.parse(localStorage.getItem(key) ?? 'null') as Partial<StoredCopy> | null, projectId);
      if (copy) found.push(copy);
    } catch {
      // A text that is not a copy is left as it is.
    }
  }
  for (const copy of await databaseCopies(projectId)) found.push(copy);
  return latestOfEachPage(found).sort((a, b) => a.keptAt - b.keptAt);
}

/**
 * One copy per page: a page keeps each version of its changes again over its own earlier
 * one, so a copy in local storage and one in the database under the same page (kept at
 * once and again when the page went) are one change, offered once. The earlier is dropped.
 */
export function latestOfEachPage(found: readonly KeptCopy[]): KeptCopy[] {
  const latest = new Map<string, KeptCopy>();
  for (const copy of found) {
    // Both kinds of key end with the project's id and the page's: one change per both.
    const page = copy.key.slice(copy.key.startsWith(DB_KEY) ? DB_KEY.length : PREFIX.length);
    const other = latest.get(page);
    if (other && other.keptAt > copy.keptAt) {
      void dropKept(copy.key).catch(() => undefined);
      continue;
    }
    if (other) void dropKept(other.key).catch(() => undefined);
    latest.set(page, copy);
  }
  return [...latest.values()];
}

/**
 * The copies kept of one project, from whichever projects folder it was read (`root` is
 * the folder open now, kept for the callers), the oldest first.
 */
export function keptCopies(_root: string, projectId: string): Promise<KeptCopy[]> {
  return copiesOf(projectId);
}

/** Every copy kept in this browser, of every project, the oldest first. */
export function allKeptCopies(): Promise<KeptCopy[]> {
  return copiesOf();
}

export async function dropKept(key: string): Promise<void> {
  if (key.startsWith(DB_KEY)) await del(key.slice(DB_KEY.length), copies());
  else localStorage.removeItem(key);
}

export interface KeptForProject {
  /** The copy that comes back: the latest kept of those made on the version on disk (`root`: the folder it was kept from). */
  changes: { key: string; project: Project; root: string } | null;
  /** The others, oldest first: made on another version, or beside the one that comes back. */
  aside: KeptCopy[];
}

/**
 * What to do with the copies kept of the project whose version on disk is `onDisk`. Only
 * one copy can come back onto that version (a second one would replace the first one's
 * changes); the rest stay in storage until the user has them in a file.
 */
export async function keptFor(root: string, onDisk: Pick<Project, 'id' | 'updatedAt'>): Promise<KeptForProject> {
  const all = await keptCopies(root, onDisk.id);
  // The save under way when the page went landed after all: these changes are on disk.
  const landed = all.filter((c) => c.landsAs !== null && c.landsAs === onDisk.updatedAt);
  for (const copy of landed) await dropKept(copy.key).catch(() => undefined);
  const found = all.filter((c) => !landed.includes(c));
  for (let i = found.length - 1; i >= 0; i--) {
    if (found[i].base !== onDisk.updatedAt) continue;
    try {
      const project = normalizeProject(found[i].project);
      return { changes: { key: found[i].key, project, root: found[i].root }, aside: found.filter((_, j) => j !== i) };
    } catch {
      // Left aside with the others: its text can still be saved.
    }
  }
  return { changes: null, aside: found };
}

function recordFile(project: Project, note: string): { name: string; bytes: Uint8Array } {
  const name = `${(project.name || 'proyecto').replace(/[\\/:*?"<>|]/g, '_')} (${note}).json`;
  return { name, bytes: new TextEncoder().encode(jsonText(project, 2)) };
}

/** The project's record as a JSON file where the user chooses; false when the dialog was cancelled. */
export function saveRecordAs(project: Project, note: string): Promise<boolean> {
  if (processLost()) {
    downloadRecord(project, note);
    return Promise.resolve(true);
  }
  const { name, bytes } = recordFile(project, note);
  return saveBytesAs(name, bytes, 'json', 'application/json', project.id);
}

export const DOWNLOAD_URL_LIFETIME_MS = 60_000;

/**
 * The record as a download of the browser, which needs no process behind the page: where
 * the process cannot be reached, its file dialog cannot open. Answers the file's name.
 */
export function downloadRecord(project: Project, note: string): string {
  const { name, bytes } = recordFile(project, note);
  const url = URL.createObjectURL(new Blob([bytes as BlobPart], { type: 'application/json' }));
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  link.click();
  setTimeout(() => URL.revokeObjectURL(url), DOWNLOAD_URL_LIFETIME_MS);
  return name;
}
