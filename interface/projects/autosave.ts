// The path by which every change of the open project reaches the disk. A change marks
// the project dirty and schedules a save; saves run one at a time, each writing the
// whole record as it was when the save began, so a change made during a write is kept
// in the store and written by a follow-up save.

import { processLost, RESTARTED } from '../ground/channel';
import { failureText, toCodedError } from '../ground/errors';
import type { AppState } from '../ground/store/types';
import { journal, MAX_JOURNAL, type JournalDraft } from './journalSeam';
import { canWriteProject, GONE_TEXT, goneSave, isGoneAnswer, noteSafe, openProjectState } from './openState';
import { missingFilesText, withoutMissingFiles } from './missingFiles';
import { getContext, normalizeProject, summarizeProject, toWellFormedDeep } from './record';
import { CONFLICT, DAMAGED, type ProjectFiles, type StorageApi } from './storageApi';
import type { Project } from './types';

export const DEBOUNCE_MS = 1200;
export const RUNNING_SAVE_INTERVAL_MS = 15000;
export const FOLLOW_UP_MS = 800;
export const RETRY_MS = 5000;

/** The code of a write refused because the record is over the size a project may have. */
const TOO_LARGE = 'TOO_LARGE';

export { GONE_TEXT };
export const NEWER_OPENED = 'Se abrió la versión más nueva de este proyecto, guardada desde otra pestaña o ventana.';

export const REPLACE_FAILED = 'No se reemplazó la versión guardada: ';
export const REPLACED_WITHOUT_FILES = (names: readonly string[]) =>
  'La versión de esta pestaña se guarda sin las imágenes y documentos cuyos archivos ya no están en la carpeta del proyecto ' +
  `(se quitaron desde otra pestaña o ventana): ${missingFilesText(names)}`;

export const TOO_LARGE_TEXT =
  'El proyecto es demasiado grande para guardarlo (más de 512 MB) y los últimos cambios no están guardados. ' +
  'Eliminá imágenes o análisis que ya no necesites, o exportalo y repartí las imágenes en otro proyecto: ' +
  'al achicarse se guarda solo.';

export function contextFailedText(reason: string): string {
  return `El proyecto se guardó, pero no se pudo actualizar su archivo de notas CONTEXTO.md: ${reason}. Queda como estaba hasta que se pueda escribir.`;
}

/**
 * The open project after a write of `snapshot` (saved as `written`) while it changed:
 * the journal as written, followed by only the entries added since the snapshot was
 * taken. Entries the merge removed on purpose stay removed.
 */
export function handOverJournal(open: Project, snapshot: Project, written: Project): Project {
  const known = new Set(getContext(snapshot).journal.map((e) => e.id));
  const added = getContext(open).journal.filter((e) => !known.has(e.id));
  const journalEntries = [...getContext(written).journal, ...added].slice(-MAX_JOURNAL);
  return { ...open, context: { ...getContext(open), journal: journalEntries } };
}

type Get = () => AppState;
type Set = (partial: Partial<AppState>) => void;

export function createAutosave(get: Get, set: Set, storage: () => StorageApi) {
  let saveTimer: ReturnType<typeof setTimeout> | null = null;
  let lastSavedProject: Project | null = null;
  let pendingSave: Promise<void> | null = null;
  let sizeRefused: string | null = null; // the project whose record the disk refused for its size
  let replacing = false; // the user chose to replace the version on disk: written without the check until it is
  const contextWrites = new Map<string, Promise<void>>();
  const contextRefused = new Set<string>(); // projects whose last CONTEXTO.md write failed

  function cancelTimer(): void {
    if (saveTimer !== null) clearTimeout(saveTimer);
    saveTimer = null;
  }

  function schedule(ms: number): void {
    cancelTimer();
    saveTimer = setTimeout(() => {
      saveTimer = null;
      void saveNow();
    }, ms);
  }

  // Best effort and never awaited; writes of one project stay in order so an older
  // text never lands after a newer one.
  function writeContextFile(root: string, project: Project): void {
    // Written at a gone project's place, it would make the folder again there.
    if (!canWriteProject(get(), project.id)) return;
    const render = journal().contextMarkdown;
    if (!render) return;
    let text: string;
    try {
      text = render(project);
    } catch (err) {
      console.error('CONTEXTO.md:', err);
      return;
    }
    const previous = contextWrites.get(project.id) ?? Promise.resolve();
    const write = previous
      .then(() => storage().writeContext(root, project.id, text))
      .then(
        () => {
          contextRefused.delete(project.id);
        },
        (err: unknown) => {
          console.error('CONTEXTO.md:', err);
          if (isGoneAnswer(err)) return markGone(project.id);
          // The project is saved, its notes file is not: said once until a write of it succeeds.
          if (contextRefused.has(project.id)) return;
          contextRefused.add(project.id);
          get().toast(contextFailedText(failureText(err)), 'error');
        },
      );
    contextWrites.set(project.id, write);
    void write.then(() => {
      if (contextWrites.get(project.id) === write) contextWrites.delete(project.id);
    });
  }

  /** A writer found the open project `id` gone: the tab holds it as the save's refusal would. */
  function markGone(id: string): void {
    const { project, save } = get();
    if (project?.id !== id || save.gone) return;
    // Nothing of this version is lost by letting it go: it had been written before the project went.
    if (save.status === 'saved') noteSafe(project);
    cancelTimer();
    set({ save: goneSave(save) });
  }

  async function writeOnce(): Promise<void> {
    const snapshot = get().project;
    const state = openProjectState(get());
    if (!snapshot || state === 'saved') return;
    // Another version is on disk, or none: nothing is written until the user chooses what to keep.
    if (state === 'conflict' || state === 'gone') return;
    const root = get().settings.projectsDir;
    const now = Date.now();
    const base = lastSavedProject?.id === snapshot.id ? lastSavedProject : null;
    const previousAt = get().save.at;
    const wasError = get().save.status === 'error';
    set({ save: { status: 'saving', at: previousAt, writing: { project: snapshot, updatedAt: now } } });
    let entries: JournalDraft[];
    let written: Project;
    try {
      // Inside the try: a record the journal cannot read fails this save like a disk would,
      // and the change stays in the page.
      entries = base ? journal().diffProjects(base, snapshot) : [];
      written = toWellFormedDeep({
        ...snapshot,
        updatedAt: now,
        ...(entries.length > 0 ? { context: journal().mergeJournal(getContext(snapshot), entries, get().user?.name, now) } : {}),
      });
      // A save replaces only the version it was made on: the one last read or written.
      await storage().writeProject(root, snapshot.id, written, replacing ? undefined : previousAt);
    } catch (err) {
      const text = failureText(err);
      if (toCodedError(err).code === CONFLICT) {
        // No retry: it would be refused again, and a retry that replaced would lose the other save.
        set({ save: { status: 'error', error: text, at: previousAt, conflict: true } });
        return;
      }
      if (toCodedError(err).code === DAMAGED) {
        // No save can succeed over a record nobody can read, and the file may hold work: it is left alone.
        set({ save: { status: 'error', error: text, at: previousAt, conflict: true, damaged: true } });
        return;
      }
      if (isGoneAnswer(err)) {
        // Held as a refusal: nothing is written (and no folder made) until the user chooses.
        set({ save: { ...goneSave({ status: 'error', at: previousAt }), error: text } });
        return;
      }
      set({ save: { status: 'error', error: text, at: previousAt } });
      if (toCodedError(err).code === TOO_LARGE) {
        // The same record would be refused again: no timer, and one word per project.
        // The next change tries again, so a project made smaller saves by itself.
        if (sizeRefused !== snapshot.id) get().toast(TOO_LARGE_TEXT, 'error');
        sizeRefused = snapshot.id;
        return;
      }
      // No retry can reach the new run; the page's banner says where the changes are kept.
      if (toCodedError(err).code === RESTARTED) return;
      // A process that does not answer has the banner's words: a retry reaches it only at this address.
      if (!wasError && !processLost()) get().toast(`No se pudo guardar el proyecto: ${text}. Se reintenta solo cada 5 segundos.`, 'error');
      schedule(RETRY_MS);
      return;
    }
    sizeRefused = null;
    replacing = false;
    lastSavedProject = written;
    writeContextFile(root, written);
    const open = get().project;
    const summaries = [summarizeProject(written), ...get().summaries.filter((s) => s.id !== written.id)];
    if (open === snapshot) {
      set({ project: written, save: { status: 'saved', at: written.updatedAt }, summaries });
    } else if (open === null) {
      set({ save: { status: 'saved', at: written.updatedAt }, summaries });
    } else {
      const handedOver = open.id === snapshot.id && entries.length > 0 ? handOverJournal(open, snapshot, written) : open;
      set({ project: handedOver, save: { status: 'dirty', at: written.updatedAt }, summaries });
      schedule(FOLLOW_UP_MS);
    }
  }

  // The project is read in the same turn as the call when no save is in flight, so a
  // caller that changes the store right after calling has its state written.
  async function saveNow(): Promise<void> {
    cancelTimer();
    while (pendingSave) await pendingSave;
    const run = writeOnce();
    pendingSave = run;
    try {
      await run;
    } finally {
      if (pendingSave === run) pendingSave = null;
    }
  }

  return {
    saveNow,
    cancelTimer,
    writeContextFile,
    markGone,

    updateProject(transform: (project: Project) => Project): void {
      const project = get().project;
      if (!project) return;
      const next = transform(project);
      if (next === project) return;
      // Kept in the page, unsaved, until the user chooses between this version and the one on disk.
      if (get().save.conflict) return set({ project: next });
      set({ project: next, save: { ...get().save, status: 'dirty' } });
      // During a run a pending timer stays: the project is written at most every 15 s.
      if (get().runner.active) {
        if (saveTimer === null) schedule(RUNNING_SAVE_INTERVAL_MS);
      } else {
        schedule(DEBOUNCE_MS);
      }
    },

    /** Saves until nothing is pending; true when no open project is left unwritten. */
    async saveAll(): Promise<boolean> {
      await saveNow();
      if (get().project && get().save.status === 'dirty') await saveNow();
      return !get().project || get().save.status === 'saved';
    },

    /** The version just read from or written to disk: the base of the next journal diff. */
    setLastSaved(project: Project | null): void {
      lastSavedProject = project;
      replacing = false;
    },

    /**
     * After a refused save, the user's choice: this page's version replaces the one on disk,
     * whatever it is, less the pictures and documents whose files are no longer there (the
     * other writer removed them): those are named, and no record names a file that is gone.
     */
    async replaceSaved(): Promise<void> {
      const { project, save, settings } = get();
      if (!project || !save.conflict) return;
      let files: ProjectFiles;
      try {
        files = await storage().listFiles(settings.projectsDir, project.id);
      } catch (err) {
        if (isGoneAnswer(err)) return markGone(project.id);
        // Nothing is written unchecked: the refusal stands, and its dialog can be asked again.
        get().toast(`${REPLACE_FAILED}${failureText(err)}`, 'error');
        return;
      }
      const open = get().project;
      if (open?.id !== project.id || !get().save.conflict) return;
      const { project: kept, missing } = withoutMissingFiles(open, files);
      // Said nowhere else, so it stays until closed.
      if (missing.length > 0) get().toast(REPLACED_WITHOUT_FILES(missing), 'error', undefined, { untilClosed: true });
      replacing = true;
      set({ project: kept, save: { status: 'dirty', at: get().save.at } });
      await saveNow();
    },

    /**
     * Compares the version on disk with the one this page last read or wrote (the page was
     * shown or focused again). This page has nothing unsaved: a newer version is opened in its
     * place, and a project no longer there is said as a refused save would say it.
     */
    async checkSaved(): Promise<void> {
      const { project, save, settings } = get();
      if (!project || save.conflict || save.status !== 'saved' || pendingSave || typeof save.at !== 'number') return;
      let version: Awaited<ReturnType<StorageApi['readVersion']>>;
      try {
        version = await storage().readVersion(settings.projectsDir, project.id);
      } catch {
        return; // unreadable now: the next save says why
      }
      // Anything that happened meanwhile (a save, another project) has its own word.
      if (get().project !== project || get().save !== save) return;
      if (version.gone) {
        markGone(project.id);
        return;
      }
      if (version.updatedAt === save.at) return;
      // A running analysis is changing this version: nothing is swapped under it, and its next
      // result's save meets the newer version as a refusal, with that result to keep.
      if (get().runner.active) return;
      let newer: Project;
      try {
        newer = normalizeProject(await storage().readProject(settings.projectsDir, project.id));
      } catch {
        return; // unreadable now: asked again when the page is shown again, or said by the next save
      }
      if (get().project !== project || get().save !== save) return;
      cancelTimer();
      lastSavedProject = newer;
      replacing = false;
      set({ project: newer, save: { status: 'saved', at: newer.updatedAt } });
      get().toast(NEWER_OPENED, 'ok');
    },

    /**
     * After the project was found gone, or its record unreadable: tries the save again, still
     * only over the version it was made on. The record is read again by that save: gone or
     * unreadable still, it is refused as before; another version there is a refusal to choose on.
     */
    async retryRefused(): Promise<void> {
      const { gone, damaged } = get().save;
      if (!gone && !damaged) return;
      set({ save: { status: 'dirty', at: get().save.at } });
      await saveNow();
    },

    /** Waits for the save in flight and the notes-file writes of one project. */
    async settle(id: string): Promise<void> {
      while (pendingSave) await pendingSave;
      while (contextWrites.has(id)) await contextWrites.get(id);
    },
  };
}

export type Autosave = ReturnType<typeof createAutosave>;
