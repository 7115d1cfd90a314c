import '../app/storeForTests.testkit';
import { afterEach, beforeEach, describe, expect, it, onTestFinished, vi } from 'vitest';
import { useAppStore } from '../ground/store';
import { GONE_TEXT } from '../projects/openState';
import { testProject } from '../projects/testProject.testkit';
import { fakeStorage } from '../projects/testStorage.testkit';
import type { SaveState } from '../projects/projectSlice';
import type { Project } from '../projects/types';
import { docsApi } from './docsApi';
import { addDocuments, documentUrl, installDocumentUrlRelease, removeDocument, revokeDocumentUrl, type DocumentSource } from './documentFiles';
import { MAX_PDF_BYTES } from './pdfBytes';
import { CONDITION_MS } from '../ground/conditions.testkit';

const initial = useAppStore.getState();
const pdf = (size: number, head = '%PDF-1.4 << /Type /Page >>') => {
  const bytes = new Uint8Array(size);
  bytes.set(new TextEncoder().encode(head).subarray(0, size));
  return bytes;
};
const source = (name: string, bytes: Uint8Array, size?: number): DocumentSource => ({ name, size, read: vi.fn(async () => bytes) });
const project = () => useAppStore.getState().project!;

// The browser fallback itself is tested in docsApi.test.ts; here files live in a map.
const files = new Map<string, Blob>();
beforeEach(() => {
  files.clear();
  vi.spyOn(docsApi, 'write').mockImplementation(async (root, p, d, bytes) => void files.set(`${root}/${p}/${d}`, new Blob([bytes as BlobPart])));
  vi.spyOn(docsApi, 'read').mockImplementation(async (root, p, d) => {
    const blob = files.get(`${root}/${p}/${d}`);
    if (!blob) throw 'No se encontró el documento';
    return blob;
  });
  useAppStore.setState({
    project: testProject({ id: 'p_docs' }),
    settings: { ...initial.settings, projectsDir: '/uno' },
    updateProject: (fn: (p: Project) => Project) => useAppStore.setState({ project: fn(project()) }),
  });
});
afterEach(() => {
  useAppStore.setState(initial, true);
  vi.restoreAllMocks();
});

describe('addDocuments', () => {
  it('records each good file as it is stored and reports each bad one by name', async () => {
    const spy = vi.spyOn(useAppStore.getState(), 'updateProject');
    const jpeg = Uint8Array.of(0xff, 0xd8, 0xff, 0xe0, 0, 0);
    const result = await addDocuments([
      source('bueno.pdf', pdf(100)),
      source('foto.pdf', jpeg),
      source('corto.pdf', new TextEncoder().encode('%PD')),
      source('justo.pdf', pdf(MAX_PDF_BYTES)),
      source('grande.pdf', pdf(MAX_PDF_BYTES + 1)),
    ]);
    expect(result).toEqual({
      added: 2,
      errors: ['foto.pdf: no es un PDF', 'corto.pdf: no es un PDF', 'grande.pdf: supera los 30 MB que admiten los proveedores de IA'],
    });
    expect(spy).toHaveBeenCalledTimes(2);
    expect(project().documents!.map((d) => [d.name, d.sizeBytes, d.pages, d.status])).toEqual([
      ['bueno.pdf', 100, 1, 'pending'],
      ['justo.pdf', MAX_PDF_BYTES, 1, 'pending'],
    ]);
    const stored = await docsApi.read('/uno', 'p_docs', project().documents![0].id);
    expect(new Uint8Array(await stored.arrayBuffer())).toEqual(pdf(100));
  });

  it('refuses a file too large before reading it, by its size or the native refusal', async () => {
    const browserFile = source('enorme.pdf', pdf(10), 5e9);
    const nativeFile: DocumentSource = {
      name: 'disco.pdf',
      read: async () => Promise.reject('TOO_LARGE: El archivo pesa 5000000000 bytes; se admiten hasta 31457280'),
    };
    const result = await addDocuments([browserFile, nativeFile]);
    expect(browserFile.read).not.toHaveBeenCalled();
    expect(result.errors).toEqual([
      'enorme.pdf: supera los 30 MB que admiten los proveedores de IA',
      'disco.pdf: supera los 30 MB que admiten los proveedores de IA',
    ]);
  });

  it('a gone project is refused with the gone text before any write; a gone answer stops the rest and makes it gone', async () => {
    const markProjectGone = vi.fn();
    useAppStore.setState({ save: { status: 'error', conflict: true, gone: true }, markProjectGone });
    const first = source('a.pdf', pdf(50));
    expect(await addDocuments([first])).toEqual({ added: 0, errors: [GONE_TEXT] });
    expect(first.read).not.toHaveBeenCalled();
    expect(files.size).toBe(0);

    useAppStore.setState({ save: { status: 'saved', at: 1 } });
    vi.mocked(docsApi.write).mockRejectedValue('GONE: no está la carpeta del proyecto');
    const second = source('b.pdf', pdf(50));
    expect(await addDocuments([source('a.pdf', pdf(50)), second])).toEqual({ added: 0, errors: [GONE_TEXT] });
    expect(second.read).not.toHaveBeenCalled();
    expect(markProjectGone).toHaveBeenCalledWith('p_docs');
    expect(project().documents).toBeUndefined();
  });

  it.each([
    { name: 'while the file was read', closeIn: 'read' },
    { name: 'while the file was written', closeIn: 'write' },
  ])('leaves neither a record nor a file when the project was closed $name', async ({ closeIn }) => {
    const close = () => useAppStore.setState({ project: testProject({ id: 'p_otro' }) });
    const remove = vi.spyOn(docsApi, 'remove').mockImplementation(async (root, p, d) => void files.delete(`${root}/${p}/${d}`));
    const store = vi.mocked(docsApi.write).getMockImplementation()!;
    if (closeIn === 'write') {
      vi.mocked(docsApi.write).mockImplementation(async (...args) => {
        await store(...args);
        close();
      });
    }
    const slow: DocumentSource = {
      name: 'a.pdf',
      read: async () => {
        if (closeIn === 'read') close();
        return pdf(50);
      },
    };
    expect(await addDocuments([slow])).toEqual({ added: 0, errors: [] });
    expect(project().documents).toBeUndefined();
    expect(remove).toHaveBeenCalledTimes(1);
    expect(files.size).toBe(0);
  });
});

describe('documentUrl', () => {
  it('reads once, retries after a failure, and frees the address on removal and on a folder change', async () => {
    onTestFinished(installDocumentUrlRelease());
    const read = vi
      .spyOn(docsApi, 'read')
      .mockRejectedValueOnce('No se encontró el documento')
      .mockResolvedValue(new Blob(['%PDF']));
    const created = vi.spyOn(URL, 'createObjectURL').mockImplementation(() => `blob:x${created.mock.calls.length}`);
    const revoked = vi.spyOn(URL, 'revokeObjectURL').mockImplementation(() => undefined);
    await expect(documentUrl('p_docs', 'doc_1')).rejects.toBe('No se encontró el documento');
    const url = await documentUrl('p_docs', 'doc_1');
    expect(await documentUrl('p_docs', 'doc_1')).toBe(url);
    expect(read).toHaveBeenCalledTimes(2);

    revokeDocumentUrl('p_docs', 'doc_1');
    await vi.waitFor(() => expect(revoked).toHaveBeenCalledWith(url), CONDITION_MS);
    const again = await documentUrl('p_docs', 'doc_1');
    // Another projects folder may hold a project with the same id.
    useAppStore.setState({ settings: { ...useAppStore.getState().settings, projectsDir: '/dos' } });
    await vi.waitFor(() => expect(revoked).toHaveBeenCalledWith(again), CONDITION_MS);
    await documentUrl('p_docs', 'doc_1');
    expect(read).toHaveBeenLastCalledWith('/dos', 'p_docs', 'doc_1');

    useAppStore.setState({
      project: testProject({ id: 'p_docs', documents: [{ id: 'doc_1', name: 'a.pdf', sizeBytes: 1, addedAt: 0, status: 'pending' }] }),
    });
    vi.spyOn(docsApi, 'remove').mockRejectedValue('ocupado');
    await removeDocument('doc_1');
    expect(project().documents).toEqual([]);
    expect(revoked).toHaveBeenCalledTimes(3);
  });
});

describe('removeDocument', () => {
  it("two removed while the first one's save is still writing: each PDF goes once a record without it is on disk", async () => {
    const disk = fakeStorage();
    const doc = (id: string) => ({ id, name: `${id}.pdf`, sizeBytes: 1, addedAt: 0, status: 'pending' as const });
    disk.disk.set('p_docs', testProject({ id: 'p_docs', updatedAt: 1000, documents: [doc('doc_1'), doc('doc_2'), doc('doc_3')] }));
    // The store's own autosave, not the stand-in of the other tests.
    useAppStore.setState({ project: null, updateProject: initial.updateProject });
    await useAppStore.getState().openProject('p_docs');
    const removed: string[] = [];
    vi.spyOn(docsApi, 'remove').mockImplementation(async (_root, _p, id) => void removed.push(id));
    const onDisk = () => ((disk.disk.get('p_docs') as Project).documents ?? []).map((d) => d.id);
    disk.hold();
    const first = removeDocument('doc_1');
    await vi.waitFor(() => expect(disk.heldCount()).toBe(1), CONDITION_MS);
    const second = removeDocument('doc_2');
    disk.resolveWrite();
    await first;
    expect(removed).not.toContain('doc_2');
    await vi.waitFor(() => expect(disk.heldCount()).toBe(1), CONDITION_MS);
    disk.resolveWrite();
    await second;
    await vi.waitFor(() => expect(removed.sort()).toEqual(['doc_1', 'doc_2']), CONDITION_MS);
    expect(onDisk()).toEqual(['doc_3']);
  });

  it.each([
    { name: 'a save that succeeds: the PDF goes after it', saved: { status: 'saved' }, log: ['save', 'remove doc_1'] },
    { name: 'a refused save: the PDF stays', saved: { status: 'error', error: 'otra versión', conflict: true }, log: ['save'] },
  ] satisfies { name: string; saved: SaveState; log: string[] }[])('$name', async ({ saved, log }) => {
    const seen: string[] = [];
    vi.spyOn(docsApi, 'remove').mockImplementation(async (_root, _p, id) => void seen.push(`remove ${id}`));
    useAppStore.setState({
      project: testProject({ id: 'p_docs', documents: [{ id: 'doc_1', name: 'a.pdf', sizeBytes: 1, addedAt: 0, status: 'pending' }] }),
      saveNow: async () => {
        seen.push('save');
        useAppStore.setState({ save: saved });
      },
    });
    await removeDocument('doc_1');
    expect(project().documents).toEqual([]);
    expect(seen).toEqual(log);
  });
});
