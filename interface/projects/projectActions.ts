// The project actions other than the autosave itself: listing, opening, creating,
// renaming, duplicating, deleting, exporting and importing projects.

import { IS_DESKTOP } from '../ground/channel';
import { makeId } from '../ground/ids';
import type { AppState } from '../ground/store/types';
import { errorText, failureText, hasCode, interfaceError, toCodedError, wordedFailure } from '../ground/errors';
import type { Autosave } from './autosave';
import { pickFiles, pickProjectExportPath } from './dialogs';
import { askChangesFile } from './dialogs/ChangesFileDialog';
import { journal } from './journalSeam';
import { missingFilesText, NO_FILES, withoutMissingFiles } from './missingFiles';
import { canLetGo } from './openState';
import {
  getContext,
  MAX_RECORD_NESTING,
  nestsDeeperThan,
  newProject,
  normalizeProject,
  recoveredText,
  summarizeProject,
  toWellFormedDeep,
} from './record';
import { changeStoredProject } from './storedProject';
import { NO_FOLDER, PROJECT_FILE_EXT, storageApi } from './storageApi';
import type { NewProjectInput, Project, ProjectSummary, TrainingImage } from './types';
import { dropKept, keptFor, saveRecordAs, type KeptCopy } from './unsavedCopy';
import { releaseUnsaved } from './unsavedKeeper';

export const RUN_ACTIVE_SWITCH = 'Hay un análisis en curso: pausalo antes de cambiar de proyecto';
export const RUN_ACTIVE_DELETE = 'Hay un análisis en curso en este proyecto: pausalo antes de eliminarlo';
export const UNSAVED_OPEN_PROJECT = 'El proyecto abierto todavía no está guardado: esperá a que se guarde antes de abrir o crear otro proyecto.';
export const UNSAVED_DUPLICATE = 'El proyecto todavía no está guardado: esperá a que se guarde antes de duplicarlo.';
export const EXPORT_DESKTOP_ONLY = 'Exportar a archivo solo está disponible en la app de escritorio';
export const IMPORT_DESKTOP_ONLY = 'Importar desde archivo solo está disponible en la app de escritorio';
export const IMPORT_EXTENSIONS = ['vireta', 'morvantis', 'zip', 'json'];
/** The largest record a project may have, and so the largest file of unsaved changes read back. */
const MAX_RECORD_BYTES = 512 * 1024 * 1024;
export const UNSAVED_RECOVERED =
  'Se recuperaron los cambios que no se habían llegado a guardar (una pestaña que se cerró o un Vireta que se reinició antes de guardarlos).';
export const UNSAVED_OUTDATED =
  'Había cambios que no se habían llegado a guardar, pero el proyecto se guardó después desde otra pestaña o ventana: no se aplicaron.';
export const UNSAVED_ASIDE = 'Siguen en este navegador hasta que los guardes en un archivo.';
export const UNSAVED_RECOVERED_ELSEWHERE = (folder: string) =>
  `Se recuperaron los cambios sin guardar que este proyecto tenía cuando se abrió desde otra carpeta de proyectos («${folder}»).`;
export const UNSAVED_OUTDATED_ELSEWHERE = (folder: string) =>
  `Había cambios sin guardar de este proyecto de cuando se abrió desde otra carpeta de proyectos («${folder}»), ` +
  'pero se hicieron sobre otra versión que la que está en esta carpeta: no se aplicaron.';
export const NOT_UNSAVED_FILE =
  'el archivo no es un proyecto de Vireta ni los cambios sin guardar de uno (se esperaba el archivo que escribe «Guardar en un archivo…»)';
export const TOO_DEEP_FILE = `el archivo anida sus datos más de ${MAX_RECORD_NESTING} niveles: no es un proyecto de Vireta ni los cambios sin guardar de uno`;
export const TOO_LONG_FILE = 'el archivo tiene más texto del que esta página puede leer de una vez (unos 512 MB)';
export const IMPORTED_UNSAVED = (name: string, file: string) => `Se importó «${name}» desde el archivo «${file}».`;
export const CHANGES_FILE_APPLIED = (file: string, project: string) => `Se aplicaron a «${project}» los cambios del archivo «${file}».`;
export const CHANGES_FILE_LATE = (file: string, project: string) =>
  `No se aplicaron los cambios del archivo «${file}»: «${project}» se guardó de nuevo mientras tanto. Importalo otra vez para elegir qué hacer.`;
export const CHANGES_FILE_FAILED = (file: string, reason: string) => `No se pudo importar «${file}»: ${reason}`;
/** A name as a message shows it: a record from outside may carry a name of any length. */
export const shownName = (name: string) => (name.length > 80 ? `${name.slice(0, 79)}…` : name);
/** The last part of a path, as the file dialog showed it. */
export const fileName = (path: string) => path.slice(Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\')) + 1);
export const MISSING_FILES = (names: readonly string[]) => `El archivo guarda el proyecto, no sus imágenes ni documentos: ${missingFilesText(names)}`;
export const KEEP_IN_FILE = 'Guardar en un archivo…';
export const UNSAVED_CONFLICT =
  'Los cambios de este proyecto no se guardaron porque otra pestaña o ventana guardó otra versión: elegí qué hacer con ellos antes de abrir o crear otro proyecto.';
export const UNSAVED_DAMAGED =
  'Los cambios de este proyecto no se guardaron porque el project.json que está en el disco no se puede leer: guardalos en un archivo antes de abrir o crear otro proyecto.';
export const UNSAVED_GONE =
  'Los cambios de este proyecto no se guardaron porque el proyecto ya no está en la carpeta de proyectos: guardalos en un archivo antes de abrir o crear otro proyecto.';

/** The project with one unkeyed journal entry appended. */
export function addJournalEntry(project: Project, text: string, author: string | undefined, now: number = Date.now()): Project {
  return { ...project, context: journal().mergeJournal(getContext(project), [{ text }], author, now) };
}

/** The file name proposed for a project's archive. */
export function exportFileName(name: string | undefined): string {
  return `${(name ?? 'proyecto').replace(/[\\/:*?"<>|]/g, '_')}.${PROJECT_FILE_EXT}`;
}

function byNewest(a: ProjectSummary, b: ProjectSummary): number {
  return (Number(b.updatedAt) || 0) - (Number(a.updatedAt) || 0);
}

function entryId(entry: unknown): string {
  return typeof entry === 'object' && entry !== null && Object.hasOwn(entry, 'id') ? String((entry as { id: unknown }).id) : '?';
}

/** The longest string the page's engine makes, in characters (each byte of UTF-8 is at most one). */
const MAX_TEXT_LENGTH = 2 ** 29 - 24;

/** The text of a file from outside; a decoder's failure in words. */
export function fileText(bytes: Uint8Array): string {
  if (bytes.length > MAX_TEXT_LENGTH) throw wordedFailure(TOO_LONG_FILE);
  try {
    return new TextDecoder('utf-8', { fatal: true }).decode(bytes);
  } catch {
    throw wordedFailure(NOT_UNSAVED_FILE);
  }
}

/**
 * The record in a file of unsaved changes (or a project.json), checked as any text from
 * outside: its nesting before the parse, which would go as deep as the text does.
 */
export function unsavedFileRecord(text: string): Project {
  if (nestsDeeperThan(text, MAX_RECORD_NESTING)) throw wordedFailure(TOO_DEEP_FILE);
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    throw wordedFailure(NOT_UNSAVED_FILE);
  }
  const id = typeof value === 'object' && value !== null && Object.hasOwn(value, 'id') ? (value as { id: unknown }).id : undefined;
  const name = typeof value === 'object' && value !== null && Object.hasOwn(value, 'name') ? (value as { name: unknown }).name : undefined;
  if (typeof id !== 'string' || !/^[A-Za-z0-9_-]{1,64}$/.test(id) || typeof name !== 'string') throw wordedFailure(NOT_UNSAVED_FILE);
  return normalizeProject(value);
}

/** The toast for unreadable project folders: which ones, then each one's reason on its own line. */
export function brokenFoldersText(broken: readonly { id: string; reason: string }[]): string {
  const head = broken.length === 1 ? 'Un proyecto no se pudo leer' : `${broken.length} proyectos no se pudieron leer`;
  const ids = broken.map((b) => b.id).join(', ');
  const reasons = broken.map((b) => `\n${b.id}: ${b.reason}`).join('');
  return `${head} (carpeta ${ids} dentro de la carpeta de proyectos). No se borró nada.${reasons}`;
}

type Get = () => AppState;
type Set = (partial: Partial<AppState>) => void;

export function createProjectActions(get: Get, set: Set, autosave: Autosave) {
  const root = () => get().settings.projectsDir;
  const author = () => get().user?.name;
  const toast = (text: string, kind: 'ok' | 'error') => get().toast(text, kind);

  /** Writes a record under an id no version is on disk for yet (a new, copied or imported project). */
  async function writeNew(project: Project): Promise<Project> {
    const written = toWellFormedDeep(project);
    await storageApi.writeProject(root(), written.id, written);
    autosave.writeContextFile(root(), written);
    return written;
  }

  /** A change of a project that is not open here, written on the version on disk (`changeStoredProject`). */
  async function changeSavedProject(id: string, change: (project: Project) => Project): Promise<Project> {
    const stored = await changeStoredProject(storageApi, root(), id, change, author());
    autosave.writeContextFile(root(), stored);
    return stored;
  }

  async function loadSummaries(): Promise<void> {
    let listed: unknown;
    const listedRoot = root();
    try {
      listed = await storageApi.listProjects(listedRoot);
    } catch (err) {
      // Said by the projects screen itself, with no list of another folder left on it.
      if (hasCode(toCodedError(err), NO_FOLDER)) return set({ summaries: [], unreadableProjects: [], projectsFolderMissing: listedRoot });
      toast(`No se pudieron leer los proyectos: ${failureText(err)}`, 'error');
      return;
    }
    const broken: { id: string; reason: string }[] = [];
    const rows: ProjectSummary[] = [];
    for (const entry of Array.isArray(listed) ? listed : []) {
      if (typeof entry === 'object' && entry !== null && Object.hasOwn(entry, '_broken')) {
        broken.push({ id: entryId(entry), reason: errorText((entry as { _broken: unknown })._broken) });
        continue;
      }
      // A record too damaged to summarise is reported like an unreadable folder.
      try {
        rows.push(summarizeProject(normalizeProject(entry, true)));
      } catch (err) {
        broken.push({ id: entryId(entry), reason: errorText(err) });
      }
    }
    if (broken.length > 0) toast(brokenFoldersText(broken), 'error');
    set({ summaries: rows.sort(byNewest), unreadableProjects: broken, projectsFolderMissing: null });
  }

  /**
   * Before the open project is left: saved, or closed unsaved where nothing is lost by it (a
   * refused version the user has in a file); false when neither, and it stays open.
   */
  async function leaveOpen(): Promise<boolean> {
    if (await autosave.saveAll()) return true;
    if (!canLetGo(get())) return false;
    autosave.cancelTimer();
    autosave.setLastSaved(null);
    set({ project: null, save: { status: 'saved' } });
    return true;
  }

  async function openProject(id: string): Promise<void> {
    return openWith(id, null);
  }

  /** Opens the project; `fromFile`: changes the user chose to apply, taken on the version they were made on only. */
  async function openWith(id: string, fromFile: { file: string; project: Project } | null): Promise<void> {
    const { project: open, view, runner } = get();
    if (open?.id === id) {
      set({ view: { kind: 'project', tab: view.kind === 'project' ? view.tab : 'training' } });
      // Chosen again after its record went or could not be read: read again, as "Reintentar" does.
      await autosave.retryRefused();
      return;
    }
    if (runner.active) return toast(RUN_ACTIVE_SWITCH, 'error');
    if (!(await leaveOpen())) return toast(unsavedText(), 'error');
    let raw: unknown;
    let project: Project;
    try {
      raw = await storageApi.readProject(root(), id);
      project = normalizeProject(raw);
    } catch (err) {
      return toast(failureText(err), 'error');
    }
    autosave.cancelTimer();
    autosave.setLastSaved(project);
    set({ project, save: { status: 'saved', at: project.updatedAt }, view: { kind: 'project', tab: 'training' }, focus: {} });
    autosave.writeContextFile(root(), project);
    if ((raw as { _recovered?: unknown })._recovered === true) {
      // The one word on why the latest work may be missing: it stays until the user closes it.
      get().toast(recoveredText(raw, project), 'error', undefined, { untilClosed: true });
      set({ save: { status: 'dirty', at: project.updatedAt } });
      await autosave.saveNow();
    }
    const kept = await keptFor(root(), project);
    for (const copy of kept.aside) offerKeptCopy(copy);
    if (fromFile) {
      // Copies kept in this browser stay for the user to save; the file's changes are the ones chosen.
      if (kept.changes) offerKeptCopy({ ...kept.changes, base: project.updatedAt ?? null, keptAt: 0, landsAs: null });
      const name = shownName(project.name);
      if (fromFile.project.updatedAt !== project.updatedAt) return toast(CHANGES_FILE_LATE(fromFile.file, name), 'error');
      set({ project: fromFile.project, save: { status: 'dirty', at: project.updatedAt } });
      // Said once the save is through: a large record's save keeps the page busy longer than a
      // toast lives, and one said before it would close unseen.
      await autosave.saveNow();
      toast(CHANGES_FILE_APPLIED(fromFile.file, name), 'ok');
      return;
    }
    if (kept.changes) {
      // Written as any change is: the journal tells what they changed from the version on disk.
      set({ project: kept.changes.project, save: { status: 'dirty', at: project.updatedAt } });
      const from = kept.changes.root;
      toast(from && from !== root() ? UNSAVED_RECOVERED_ELSEWHERE(from) : UNSAVED_RECOVERED, 'ok');
      // Its text is in the open project now, as the toast says.
      await dropKept(kept.changes.key).catch(() => undefined);
      await autosave.saveNow();
    }
  }

  // A copy that cannot come back stays in storage until the user has its text in a file;
  // until then every opening of the project says so again.
  function offerKeptCopy(copy: KeptCopy): void {
    const keep = async () => {
      try {
        if (await saveRecordAs(copy.project, 'cambios sin guardar')) await dropKept(copy.key);
      } catch (err) {
        toast(failureText(err), 'error');
      }
    };
    const said = copy.root && copy.root !== root() ? UNSAVED_OUTDATED_ELSEWHERE(copy.root) : UNSAVED_OUTDATED;
    get().toast(`${said} ${UNSAVED_ASIDE}`, 'error', { label: KEEP_IN_FILE, run: () => void keep() });
  }

  function unsavedText(): string {
    const { conflict, gone, damaged } = get().save;
    if (conflict) return damaged ? UNSAVED_DAMAGED : gone ? UNSAVED_GONE : UNSAVED_CONFLICT;
    return UNSAVED_OPEN_PROJECT;
  }

  /** After a refused save: the version on disk replaces the page's unsaved one. */
  async function openSavedProject(): Promise<void> {
    const open = get().project;
    if (!open) return;
    if (get().runner.active) return toast(RUN_ACTIVE_SWITCH, 'error');
    let project: Project;
    try {
      project = normalizeProject(await storageApi.readProject(root(), open.id));
    } catch (err) {
      return toast(failureText(err), 'error');
    }
    autosave.cancelTimer();
    autosave.setLastSaved(project);
    set({ project, save: { status: 'saved', at: project.updatedAt } });
    autosave.writeContextFile(root(), project);
  }

  /** False when refused (a toast says why); a failed write rejects. */
  async function createProject(input: NewProjectInput): Promise<boolean> {
    if (get().runner.active) {
      toast(RUN_ACTIVE_SWITCH, 'error');
      return false;
    }
    if (!(await leaveOpen())) {
      toast(unsavedText(), 'error');
      return false;
    }
    const now = Date.now();
    const description = input.description.trim();
    const text = description ? `Se creó el proyecto: ${description}` : 'Se creó el proyecto';
    const project = await writeNew(addJournalEntry(newProject(input, now), text, author(), now));
    autosave.cancelTimer();
    autosave.setLastSaved(project);
    set({ project, save: { status: 'saved', at: project.updatedAt }, view: { kind: 'project', tab: 'training' }, focus: {} });
    void loadSummaries();
    return true;
  }

  async function renameProject(id: string, name: string, description?: string): Promise<void> {
    const rename = (p: Project): Project => {
      const nextName = name.trim() || p.name;
      const nextDescription = description ?? p.description;
      return nextName === p.name && nextDescription === p.description ? p : { ...p, name: nextName, description: nextDescription };
    };
    if (get().project?.id === id) {
      // Through the autosave: a direct write would race the save in flight.
      autosave.updateProject(rename);
      await autosave.saveNow();
      const save = get().save;
      if (save.status === 'error') throw wordedFailure(save.error ?? 'No se pudo guardar el proyecto');
    } else {
      // Open in another tab or window, the project may be saved meanwhile: that save is not replaced.
      await changeSavedProject(id, rename);
    }
    await loadSummaries();
  }

  async function duplicateProject(id: string): Promise<void> {
    if (get().project?.id === id && !(await autosave.saveAll())) throw interfaceError(UNSAVED_DUPLICATE);
    const source = normalizeProject(await storageApi.readProject(root(), id));
    const now = Date.now();
    const copyId = makeId('p_');
    const images: TrainingImage[] = [];
    for (const image of source.trainingImages) {
      const imageId = makeId('img_');
      try {
        await storageApi.copyImage(root(), id, image.id, copyId, imageId);
        images.push({ ...image, id: imageId });
      } catch {
        // An image whose file is gone is left out of the copy.
      }
    }
    // No document files can be copied, so the copy carries no documents.
    const { documents: _documents, ...rest } = source;
    const copy: Project = {
      ...rest,
      id: copyId,
      name: `${source.name} (copia)`,
      createdAt: now,
      updatedAt: now,
      analyses: [],
      trainingImages: images,
      context: { notes: getContext(source).notes, journal: [] },
    };
    const text = `Se creó como copia de «${source.name}» (etiquetas, prompt y ejemplos)`;
    try {
      await writeNew(addJournalEntry(copy, text, author(), now));
    } catch (err) {
      if (images.length > 0) await storageApi.deleteProject(root(), copyId).catch(() => undefined);
      throw err;
    }
    await loadSummaries();
    toast(`Se creó «${copy.name}»`, 'ok');
  }

  async function deleteProject(id: string): Promise<void> {
    if (get().project?.id === id && get().runner.active) return toast(RUN_ACTIVE_DELETE, 'error');
    // A save or notes-file write that lands after the removal would bring the folder back.
    autosave.cancelTimer();
    await autosave.settle(id);
    if (get().project?.id === id) {
      autosave.cancelTimer();
      autosave.setLastSaved(null);
      set({ project: null, save: { status: 'saved' } });
    }
    await storageApi.deleteProject(root(), id);
    await loadSummaries();
  }

  async function exportProject(id: string): Promise<void> {
    if (!IS_DESKTOP) return toast(EXPORT_DESKTOP_ONLY, 'error');
    if (get().project?.id === id && !(await autosave.saveAll())) {
      return toast(`No se pudo exportar: ${get().save.error ?? 'el proyecto todavía no está guardado'}`, 'error');
    }
    try {
      const name = get().summaries.find((s) => s.id === id)?.name;
      const path = await pickProjectExportPath(exportFileName(name), PROJECT_FILE_EXT, id);
      if (path === null) return;
      await storageApi.exportProject(root(), id, path);
      toast('Proyecto exportado', 'ok');
    } catch (err) {
      toast(`No se pudo exportar: ${failureText(err)}`, 'error');
    }
  }

  async function importProject(): Promise<void> {
    if (!IS_DESKTOP) return toast(IMPORT_DESKTOP_ONLY, 'error');
    const newId = makeId('p_');
    let extracted = false;
    let written = false;
    try {
      const [file] = await pickFiles({ extensions: IMPORT_EXTENSIONS, title: 'Importar proyecto' });
      if (file === undefined) return;
      if (/\.json$/i.test(file)) return await importUnsavedFile(file);
      const raw = await storageApi.importProject(root(), file, newId);
      extracted = true;
      const record = normalizeProject(raw);
      const now = Date.now();
      const clash = get().summaries.some((s) => s.name === record.name);
      const name = clash ? `${record.name} (importado)` : record.name;
      await writeNew(addJournalEntry({ ...record, id: newId, name, updatedAt: now }, 'Se importó el proyecto desde un archivo', author(), now));
      written = true;
      await loadSummaries();
      toast(`Se importó «${name}»`, 'ok');
    } catch (err) {
      // Files extracted for a record that was then refused would stay as an unlisted folder.
      if (extracted && !written) await storageApi.deleteProject(root(), newId).catch(() => undefined);
      toast(`No se pudo importar: ${failureText(err)}`, 'error');
    }
  }

  /**
   * A file that "Guardar en un archivo…" wrote. For a project of this folder the user is
   * asked first, naming both: its changes applied onto the version they were made on, or
   * the file taken as a new project, whose picture and document files it cannot hold.
   * Every message names the file.
   */
  async function importUnsavedFile(path: string): Promise<void> {
    const file = fileName(path);
    try {
      const record = unsavedFileRecord(fileText(await storageApi.readPickedFile(path, MAX_RECORD_BYTES)));
      // Only the version on disk: a listing would read every record of the folder again.
      const onDisk = await storageApi.readVersion(root(), record.id);
      if (!onDisk.gone) {
        const outdated = onDisk.updatedAt !== record.updatedAt;
        const listed = get().summaries.find((s) => s.id === record.id);
        const answer = await askChangesFile({ file, project: shownName(listed?.name ?? record.name), outdated });
        if (answer === null) return;
        if (answer === 'apply') return await applyChangesFile(file, record);
      }
      await importChangesAsNew(file, record);
    } catch (err) {
      toast(CHANGES_FILE_FAILED(file, failureText(err)), 'error');
    }
  }

  async function applyChangesFile(file: string, record: Project): Promise<void> {
    if (get().runner.active) return toast(RUN_ACTIVE_SWITCH, 'error');
    // Saved first where it is open here: a version saved now makes the file's late, and says so.
    if (get().project?.id === record.id && !(await closeProject())) return toast(unsavedText(), 'error');
    await openWith(record.id, { file, project: record });
  }

  async function importChangesAsNew(file: string, record: Project): Promise<void> {
    // Only the listed projects of the same name are asked whether they are still there: listing
    // the folder again would read every record in it whole, minutes for large projects.
    const gone = new Set<string>();
    for (const listed of get().summaries.filter((s) => s.name === record.name)) {
      if ((await storageApi.readVersion(root(), listed.id)).gone) gone.add(listed.id);
    }
    if (gone.size > 0) set({ summaries: get().summaries.filter((s) => !gone.has(s.id)) });
    const newId = makeId('p_');
    const now = Date.now();
    const clash = get().summaries.some((s) => s.name === record.name);
    const name = clash ? `${record.name} (importado)` : record.name;
    const text = `Se importó el proyecto desde el archivo de cambios sin guardar «${file}»`;
    const written = await writeNew(addJournalEntry({ ...record, id: newId, name, updatedAt: now }, text, author(), now));
    // Listed from what was written: listing the folder again would read this record back whole.
    set({ summaries: [summarizeProject(written), ...get().summaries] });
    const missing = withoutMissingFiles(record, NO_FILES).missing;
    const said = IMPORTED_UNSAVED(shownName(name), file);
    toast(missing.length > 0 ? `${said} ${MISSING_FILES(missing)}` : said, missing.length > 0 ? 'error' : 'ok');
  }

  /**
   * Lets go of an open project whose place is gone, unsaved: its changes stay in this
   * browser, where opening it from any projects folder or the projects screen offers
   * them. False (and still open) when they could not be kept.
   */
  async function setAsideGoneProject(): Promise<boolean> {
    if (!get().save.gone) return false;
    if (!(await releaseUnsaved())) return false;
    autosave.cancelTimer();
    autosave.setLastSaved(null);
    set({ project: null, save: { status: 'saved' } });
    return true;
  }

  /** Saves and closes the open project; false (and still open) when it could not be saved. */
  async function closeProject(): Promise<boolean> {
    if (!(await leaveOpen())) return false;
    autosave.cancelTimer();
    autosave.setLastSaved(null);
    set({ project: null, save: { status: 'saved' } });
    return true;
  }

  return {
    loadSummaries,
    openProject,
    createProject,
    renameProject,
    duplicateProject,
    deleteProject,
    exportProject,
    importProject,
    closeProject,
    setAsideGoneProject,
    openSavedProject,
    changeSavedProject,
  };
}
