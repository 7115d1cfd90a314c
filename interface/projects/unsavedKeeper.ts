// Watches the open project's changes that cannot reach the disk: a save failed, or the
// process behind a serve-mode tab is gone or was started again. From that moment every
// version of them is kept in this browser (`unsavedCopy`), before anyone tells the user
// where to go; the page asks before it is left while they are kept nowhere a page of the
// next address can read; and a copy another page keeps on the version open here comes in.

import type { StoreApi } from 'zustand';
import { onProcessLost, processLost } from '../ground/channel';
import { failureText } from '../ground/errors';
import type { AppState } from '../ground/store/types';
import { noteSafe } from './openState';
import type { Project } from './types';
import { downloadRecord, dropKept, dropOwnCopies, isOwnCopy, keepCopy, keepUnsaved, keptFor, onCopyKept } from './unsavedCopy';

export const UNSAVED_TAKEN = 'Se recuperaron los cambios sin guardar que otra pestaña de Vireta no pudo guardar.';
export const DOWNLOADED = (name: string) => `Se descargó «${name}» en la carpeta de descargas del navegador.`;

export interface UnsavedState {
  /** The open project holds changes that no save could write, or the process cannot be reached. */
  atRisk: boolean;
  /** Where the copy of those changes is in this browser. */
  copy: 'none' | 'keeping' | 'kept' | 'failed';
  /** The name of the downloaded file that holds them as they are now, if one does. */
  file: string | null;
}

const NONE: UnsavedState = { atRisk: false, copy: 'none', file: null };
let state: UnsavedState = NONE;
const listeners = new Set<() => void>();

export function unsavedState(): UnsavedState {
  return state;
}

export function onUnsavedChange(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export interface UnsavedKeeper {
  /** For the page's unload: true when leaving now would lose changes (the browser asks first). */
  wouldLose(): boolean;
  /** Keeps the changes before the page starts again under a new address; false when they do not fit. */
  keepBeforeReload(): Promise<boolean>;
  /** The open project's record as a browser download, which needs no process behind the page. */
  download(): void;
  /**
   * The window is closing: from now on every unsaved version is kept in the browser's
   * database, whatever the save does, and dropped once a save has written it. Answers
   * once the copies written and dropped so far are done (`settled`).
   */
  keepAtClose(): Promise<void>;
  /** Waits for this page's copy writes and removals under way. */
  settled(): Promise<void>;
  /**
   * Keeps the changes in this browser for good before the page lets go of the project
   * unsaved (its place is gone): closing it then drops no copy. False when they do not fit.
   */
  release(): Promise<boolean>;
  /** Stops watching (a test's store is dropped after it). */
  stop(): void;
}

let active: UnsavedKeeper | null = null;

/** The download offered beside the words that say the changes are not on disk. */
export function downloadUnsaved(): void {
  active?.download();
}

/** `UnsavedKeeper.release` of the page's keeper; false without one. */
export function releaseUnsaved(): Promise<boolean> {
  return active ? active.release() : Promise.resolve(false);
}

export function watchUnsaved(store: StoreApi<AppState>): UnsavedKeeper {
  const { getState: get, setState: set } = store;
  let failed = false; // a save failed since the open project was last on disk
  let kept: Project | null = null; // the version whose copy is in storage
  let filed: { project: Project; name: string } | null = null;
  let keptOf: string | null = null; // the project whose own copies this page holds
  let keptBase: number | null = null; // the version on disk the kept copy was made on
  let busy: Promise<void> | null = null;
  let writing: AbortController | null = null; // calls off the copy being written
  let dropping: Promise<void> | null = null;
  let again = false;
  let closing = false; // the window is closing: a save under way may not get to finish

  const atRisk = (s: AppState) => s.project !== null && s.save.status !== 'saved' && (failed || processLost() !== null);

  function publish(copy: UnsavedState['copy']): void {
    const s = get();
    const next: UnsavedState = {
      atRisk: atRisk(s),
      copy,
      file: filed && filed.project === s.project ? filed.name : null,
    };
    if (next.atRisk === state.atRisk && next.copy === state.copy && next.file === state.file) return;
    state = next;
    for (const listener of listeners) listener();
  }

  const copyNow = (): UnsavedState['copy'] => (kept !== null && kept === get().project ? 'kept' : state.copy === 'failed' ? 'failed' : 'none');

  // One write at a time; changes made meanwhile are kept by the next, so typing into a
  // large record never queues a copy per key.
  function keep(): void {
    if (busy) {
      again = true;
      return;
    }
    const { project, save, settings } = get();
    if (!project) return;
    publish('keeping');
    keptOf = project.id;
    const base = save.at ?? null;
    const write = new AbortController();
    writing = write;
    // A save of these very changes under way may still land after the page has gone.
    const landsAs = save.writing?.project === project ? save.writing.updatedAt : undefined;
    busy = keepCopy(settings.projectsDir, base, project, undefined, write.signal, landsAs).then((ok) => {
      busy = null;
      writing = null;
      if (ok) {
        kept = project;
        keptBase = base;
      }
      publish(ok || write.signal.aborted ? copyNow() : 'failed');
      if (again) {
        again = false;
        evaluate();
      }
    });
  }

  function evaluate(): void {
    const s = get();
    if (s.project === null || s.save.status === 'saved') {
      failed = false;
      kept = null;
      const id = keptOf;
      keptOf = null;
      // On disk now (or closed unasked): this page's copies are no longer needed, nor the one being written.
      writing?.abort();
      if (id) {
        const drop = (busy ?? Promise.resolve()).then(() => dropOwnCopies(id));
        dropping = drop;
        void drop.then(() => {
          if (dropping === drop) dropping = null;
        });
      }
      publish('none');
      return;
    }
    if (s.save.status === 'error') failed = true;
    if (!atRisk(s) && !closing) return publish(copyNow());
    // A copy made on a version that a save has since replaced would not come back onto it.
    if (s.project !== kept || (s.save.at ?? null) !== keptBase) keep();
    else publish('kept');
  }

  const unsubscribe = store.subscribe((s, before) => {
    if (s.project !== before.project || s.save !== before.save) evaluate();
  });
  const unlisten = onProcessLost(evaluate);

  // Another page kept a copy: when it was made on the version open here and nothing has
  // changed here since, it comes in as it would when the project is opened.
  const unheard = onCopyKept((projectId) => {
    void (async () => {
      const { project, save, settings, runner } = get();
      if (project?.id !== projectId || save.status !== 'saved' || save.at === undefined || runner.active) return;
      const found = await keptFor(settings.projectsDir, { id: projectId, updatedAt: save.at });
      const now = get();
      if (!found.changes || isOwnCopy(found.changes.key) || now.project !== project || now.save.status !== 'saved') return;
      set({ project: found.changes.project, save: { status: 'dirty', at: save.at } });
      now.toast(UNSAVED_TAKEN, 'ok');
      await dropKept(found.changes.key).catch(() => undefined);
      await get().saveNow();
    })();
  });

  return (active = {
    wouldLose(): boolean {
      const s = get();
      if (!atRisk(s) || filed?.project === s.project) return false;
      // A page of another address cannot read this browser's copy.
      if (processLost() === 'unreachable') return true;
      if (kept === s.project) return false;
      return !keepUnsaved(s.settings.projectsDir, s.save.at ?? null, s.project!);
    },

    async keepBeforeReload(): Promise<boolean> {
      const { project, save, settings } = get();
      if (!project || save.status === 'saved' || kept === project) return true;
      if (busy) await busy;
      if (kept === get().project) return true;
      const ok = await keepCopy(settings.projectsDir, save.at ?? null, project);
      if (ok) {
        kept = project;
        keptBase = save.at ?? null;
      }
      keptOf = project.id;
      publish(ok ? copyNow() : 'failed');
      return ok;
    },

    async release(): Promise<boolean> {
      if (!(await this.keepBeforeReload())) return false;
      // What the page now closes stays stored: found again where the project opens, or on the projects screen.
      keptOf = null;
      kept = null;
      failed = false;
      return true;
    },

    download(): void {
      const project = get().project;
      if (!project) return;
      try {
        const name = downloadRecord(project, 'cambios sin guardar');
        filed = { project, name };
        noteSafe(project);
        publish(state.copy);
        get().toast(DOWNLOADED(name), 'ok');
      } catch (err) {
        get().toast(failureText(err), 'error');
      }
    },

    async keepAtClose(): Promise<void> {
      closing = true;
      evaluate();
      await this.settled();
    },

    async settled(): Promise<void> {
      for (;;) {
        const pending = busy ?? dropping;
        if (!pending) return;
        await pending;
      }
    },

    stop(): void {
      unsubscribe();
      unlisten();
      unheard();
      if (active === this) active = null;
    },
  });
}
