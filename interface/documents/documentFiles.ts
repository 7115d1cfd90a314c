// Adding, finding and removing the PDFs of the open project. Everything acts on the
// store's open project and the projects folder of the settings.

import { pickFiles, pickFilesInBrowser } from '../projects/dialogs';
import type { Project, ProjectDocument } from '../projects/types';
import { errorText, toCodedError } from '../ground/errors';
import { IS_DESKTOP } from '../ground/channel';
import { makeId } from '../ground/ids';
import { useAppStore } from '../ground/store';
import { baseName } from '../images/sources';
import { canWriteProject, GONE_TEXT, isGoneAnswer } from '../projects/openState';
import { deleteOnceSaved } from '../projects/saveSettled';
import { docsApi } from './docsApi';
import { countPdfPages, isPdfName, MAX_PDF_BYTES, startsAsPdf } from './pdfBytes';

/** A file to add: its name, its size when known before reading, and its bytes. */
export interface DocumentSource {
  name: string;
  size?: number;
  read: () => Promise<Uint8Array>;
}

export const NOT_A_PDF = 'no es un PDF';
export const TOO_LARGE = 'supera los 30 MB que admiten los proveedores de IA';
export const PICK_DOCUMENTS_TITLE = 'Agregar documentos (PDF)';

export function pdfSourcesFromFiles(files: readonly File[]): DocumentSource[] {
  return files
    .filter((f) => isPdfName(f.name) || f.type === 'application/pdf')
    .map((f) => ({ name: f.name, size: f.size, read: async () => new Uint8Array(await f.arrayBuffer()) }));
}

export function pdfSourcesFromPaths(paths: readonly string[]): DocumentSource[] {
  return paths
    .filter((p) => isPdfName(baseName(p)))
    .map((p) => ({
      name: baseName(p),
      // The limit travels with the read: a huge file is refused before any byte is copied.
      read: async () => (await import('./readFile')).readFile(p, MAX_PDF_BYTES),
    }));
}

export async function pickDocumentSources(): Promise<DocumentSource[]> {
  if (!IS_DESKTOP) return pdfSourcesFromFiles(await pickFilesInBrowser('.pdf,application/pdf'));
  return pdfSourcesFromPaths(await pickFiles({ multiple: true, extensions: ['pdf'], title: PICK_DOCUMENTS_TITLE }));
}

/** Applies `fn` only while that project is still the open one; true when it did. */
export function updateOpenProject(projectId: string, fn: (project: Project) => Project): boolean {
  const state = useAppStore.getState();
  if (state.project?.id !== projectId) return false;
  state.updateProject(fn);
  return true;
}

export function updateDocument(projectId: string, docId: string, fn: (doc: ProjectDocument) => ProjectDocument): boolean {
  return updateOpenProject(projectId, (p) => {
    const docs = p.documents ?? [];
    if (!docs.some((d) => d.id === docId)) return p;
    return { ...p, documents: docs.map((d) => (d.id === docId ? fn(d) : d)) };
  });
}

async function readChecked(source: DocumentSource): Promise<Uint8Array> {
  if (source.size !== undefined && source.size > MAX_PDF_BYTES) throw TOO_LARGE;
  let bytes: Uint8Array;
  try {
    bytes = await source.read();
  } catch (err) {
    throw toCodedError(err).code === 'TOO_LARGE' ? TOO_LARGE : err;
  }
  if (!startsAsPdf(bytes)) throw NOT_A_PDF;
  if (bytes.length > MAX_PDF_BYTES) throw TOO_LARGE;
  return bytes;
}

/**
 * Stores each PDF and records it in the open project at once, so no file is left in the
 * project's folder without its record: the page count is read before the write, and a file
 * whose project was closed while it was written is removed again.
 */
export async function addDocuments(sources: readonly DocumentSource[]): Promise<{ added: number; errors: string[] }> {
  const state = useAppStore.getState();
  const { project, settings } = state;
  if (!project) return { added: 0, errors: [] };
  // Nothing is written at a gone project's place.
  if (!canWriteProject(state)) return { added: 0, errors: [GONE_TEXT] };
  const root = settings.projectsDir;
  let added = 0;
  const errors: string[] = [];
  for (const source of sources) {
    try {
      const bytes = await readChecked(source);
      const pages = countPdfPages(bytes);
      const id = makeId('doc_');
      await docsApi.write(root, project.id, id, bytes);
      const record: ProjectDocument = {
        id,
        name: source.name,
        sizeBytes: bytes.length,
        ...(pages !== undefined ? { pages } : {}),
        addedAt: Date.now(),
        status: 'pending',
      };
      if (updateOpenProject(project.id, (p) => ({ ...p, documents: [...(p.documents ?? []), record] }))) {
        added += 1;
      } else {
        await docsApi.remove(root, project.id, id).catch(() => undefined);
      }
    } catch (err) {
      if (isGoneAnswer(err)) {
        // Every other file would meet the same answer.
        useAppStore.getState().markProjectGone(project.id);
        errors.push(GONE_TEXT);
        break;
      }
      errors.push(`${source.name}: ${errorText(err)}`);
    }
  }
  return { added, errors };
}

// One address per stored PDF while a viewer shows it. The key holds the projects folder:
// another folder may hold a project with the same id.
interface Viewable {
  blob: Blob;
  url: string;
}
const urls = new Map<string, Promise<Viewable>>();
const urlKey = (root: string, projectId: string, docId: string) => `${root}\n${projectId}/${docId}`;

function viewable(projectId: string, docId: string): Promise<Viewable> {
  const root = useAppStore.getState().settings.projectsDir;
  const key = urlKey(root, projectId, docId);
  const cached = urls.get(key);
  if (cached) return cached;
  const made = docsApi.read(root, projectId, docId).then((blob) => ({ blob, url: URL.createObjectURL(blob) }));
  urls.set(key, made);
  made.catch(() => {
    if (urls.get(key) === made) urls.delete(key);
  });
  return made;
}

export async function documentUrl(projectId: string, docId: string): Promise<string> {
  return (await viewable(projectId, docId)).url;
}

/** The stored PDF itself, from the same cache, for the viewer that draws its pages. */
export async function documentBlob(projectId: string, docId: string): Promise<Blob> {
  return (await viewable(projectId, docId)).blob;
}

function release(key: string): void {
  const made = urls.get(key);
  if (!made) return;
  urls.delete(key);
  made.then(
    (v) => URL.revokeObjectURL(v.url),
    () => undefined,
  );
}

/** Frees a document's address: when its viewer closes and when the document is removed. */
export function revokeDocumentUrl(projectId: string, docId: string): void {
  for (const key of [...urls.keys()]) if (key.endsWith(`\n${projectId}/${docId}`)) release(key);
}

export function revokeAllDocumentUrls(): void {
  for (const key of [...urls.keys()]) release(key);
}

/**
 * Frees every document address when the projects folder changes: each holds a PDF of up to
 * 30 MB, and another folder may hold a project with the same ids. Start-up installs it once
 * the store is filled; returns the function that uninstalls it.
 */
export function installDocumentUrlRelease(): () => void {
  return useAppStore.subscribe((state, previous) => {
    if (previous.settings && state.settings.projectsDir !== previous.settings.projectsDir) revokeAllDocumentUrls();
  });
}

export async function removeDocument(docId: string): Promise<void> {
  const { project, settings } = useAppStore.getState();
  if (!project) return;
  revokeDocumentUrl(project.id, docId);
  updateOpenProject(project.id, (p) => ({ ...p, documents: (p.documents ?? []).filter((d) => d.id !== docId) }));
  // The file goes only once a record without it is on disk: a refused save keeps the PDF.
  await deleteOnceSaved(
    useAppStore,
    project.id,
    (p) => (p.documents ?? []).some((d) => d.id === docId),
    async () => {
      try {
        await docsApi.remove(settings.projectsDir, project.id, docId);
      } catch {
        // A file that cannot be removed only wastes space; the record is gone either way.
      }
    },
  );
}
