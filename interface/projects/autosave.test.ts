import '../app/storeForTests.testkit';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createAppStore } from '../app/store';
import { testProject } from './testProject.testkit';
import { installJournal, uninstallJournal, type JournalDraft } from './journalSeam';
import { contextFailedText, GONE_TEXT, NEWER_OPENED, REPLACE_FAILED, REPLACED_WITHOUT_FILES, TOO_LARGE_TEXT } from './autosave';
import { installProjectJournal } from './journal';
import { fakeStorage } from './testStorage.testkit';
import type { JournalEntry, Project, ProjectContext } from './types';
import { CONDITION_MS } from '../ground/conditions.testkit';

type Store = ReturnType<typeof createAppStore>;

// Every error toast shown, also those whose time on screen is over.
function recordErrorToasts(store: Store): string[] {
  const shown: string[] = [];
  const seen = new Set<string>();
  store.subscribe((state) => {
    for (const t of state.toasts) if (!seen.has(t.id) && seen.add(t.id) && t.kind === 'error') shown.push(t.text);
  });
  return shown;
}

function openStore(project: Project = testProject({ id: 'p_1' })) {
  const disk = fakeStorage();
  const store = createAppStore();
  store.setState({ settings: { ...store.getState().settings, projectsDir: '/p' }, user: { email: 'a@b.c', name: 'Ana', method: 'password' } });
  store.setState({ project, save: { status: 'saved', at: project.updatedAt } });
  disk.disk.set(project.id, project);
  return { store, disk, errors: recordErrorToasts(store) };
}

const rename = (name: string) => (p: Project) => ({ ...p, name });

/** A change whose write is refused with `refusal`, then a minute of waiting for any retry. */
async function changeRefused(store: Store, disk: ReturnType<typeof fakeStorage>, name: string, refusal: string): Promise<void> {
  store.getState().updateProject(rename(name));
  await vi.advanceTimersByTimeAsync(1200);
  disk.rejectWrite(refusal);
  await vi.advanceTimersByTimeAsync(60_000);
}
const written = (disk: ReturnType<typeof fakeStorage>) => disk.writes.map((w) => (w.data as Project).name);
beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  uninstallJournal();
});

describe('save timings', () => {
  it.each([
    { name: 'ten changes 200 ms apart: one write 1200 ms after the last', active: false, every: 200, changes: 10, firstWriteAt: 1800 + 1200 },
    { name: 'a running analysis: the first change schedules a write 15 s later', active: true, every: 1000, changes: 10, firstWriteAt: 15000 },
  ])('$name', async ({ active, every, changes, firstWriteAt }) => {
    const { store, disk } = openStore();
    store.setState({ runner: { ...store.getState().runner, active } });
    for (let i = 0; i < changes; i++) {
      if (i > 0) await vi.advanceTimersByTimeAsync(every);
      store.getState().updateProject(rename(`n${i}`));
    }
    const elapsed = every * (changes - 1);
    await vi.advanceTimersByTimeAsync(firstWriteAt - elapsed - 1);
    expect(disk.writes).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(disk.writes).toHaveLength(1);
    expect(store.getState().save).toEqual({ status: 'saved', at: Date.now() });
  });

  it('while a run goes on, writes come every 15 s however often the project changes', async () => {
    const { store, disk } = openStore();
    store.setState({ runner: { ...store.getState().runner, active: true } });
    for (let s = 0; s < 45; s++) {
      store.getState().updateProject(rename(`n${s}`));
      await vi.advanceTimersByTimeAsync(1000);
    }
    expect(written(disk)).toEqual(['n14', 'n29', 'n44']);
  });

  it('a transform that returns the same object changes nothing and schedules nothing', async () => {
    const { store, disk } = openStore();
    store.getState().updateProject((p) => p);
    expect(store.getState().save.status).toBe('saved');
    await vi.advanceTimersByTimeAsync(20000);
    expect(disk.writes).toHaveLength(0);
  });

  it('three concurrent saves write once', async () => {
    const { store, disk } = openStore();
    store.getState().updateProject(rename('x'));
    await Promise.all([store.getState().saveNow(), store.getState().saveNow(), store.getState().saveNow()]);
    expect(disk.writes).toHaveLength(1);
  });

  it('reads the project in the same turn as the call', async () => {
    const { store, disk } = openStore();
    store.getState().updateProject(rename('antes'));
    const saving = store.getState().saveNow();
    store.setState({ project: null });
    await saving;
    expect(written(disk)).toEqual(['antes']);
  });
});

describe('a change during a write', () => {
  it('is kept, ends dirty, and is written 800 ms later', async () => {
    const { store, disk } = openStore();
    disk.hold();
    store.getState().updateProject(rename('uno'));
    const saving = store.getState().saveNow();
    expect(store.getState().save.status).toBe('saving');
    store.getState().updateProject(rename('dos'));
    disk.resolveWrite();
    await saving;
    expect(store.getState().project!.name).toBe('dos');
    expect(store.getState().save.status).toBe('dirty');
    await vi.advanceTimersByTimeAsync(799);
    expect(disk.writes).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(written(disk)).toEqual(['uno', 'dos']);
    disk.resolveWrite();
    await vi.advanceTimersByTimeAsync(0);
    expect(store.getState().save.status).toBe('saved');
    expect(store.getState().summaries.map((s) => s.name)).toEqual(['dos']);
  });

  it('hands over the written journal without bringing back entries the merge removed', async () => {
    // The fake merge drops a counter entry that came back to its start, as the real one does.
    installJournal({
      diffProjects: (a, b): JournalDraft[] => (a.name !== b.name ? [{ text: `nombre ${b.name}` }] : []),
      mergeJournal: (context: ProjectContext, entries, author, now = 0): ProjectContext => ({
        ...context,
        journal: [
          ...context.journal.filter((e) => e.key !== 'trainImages'),
          ...entries.map((e, i) => ({ id: `c_new${i}`, at: now, by: author, text: e.text })),
        ],
      }),
      contextMarkdown: null,
    });
    const counter: JournalEntry = { id: 'c_count', at: 0, text: 'Imágenes: 0 → 1', key: 'trainImages', from: 0, to: 1 };
    const { store, disk } = openStore();
    store.setState({ project: null });
    disk.disk.set('p_1', testProject({ id: 'p_1', context: { notes: '', journal: [counter] } }));
    await store.getState().openProject('p_1');
    disk.hold();
    store.getState().updateProject(rename('nuevo'));
    const saving = store.getState().saveNow();
    const note: JournalEntry = { id: 'c_note', at: 5, text: 'nota', note: true };
    store.getState().updateProject((p) => ({ ...p, context: { notes: 'mías', journal: [...p.context!.journal, note] } }));
    disk.resolveWrite();
    await saving;
    const context = store.getState().project!.context!;
    expect(context.notes).toBe('mías');
    expect(context.journal.map((e) => e.id)).toEqual(['c_new0', 'c_note']);
    expect(store.getState().project!.name).toBe('nuevo');
    expect(store.getState().save.status).toBe('dirty');
  });
});

describe('a save refused because another tab or window saved the project', () => {
  it("keeps the page's version unsaved and writes nothing more until the user chooses to replace", async () => {
    const { store, disk, errors } = openStore(testProject({ id: 'p_1', updatedAt: 100 }));
    disk.disk.set('p_1', testProject({ id: 'p_1', updatedAt: 150, name: 'de la otra' }));
    store.getState().updateProject(rename('de esta'));
    await vi.advanceTimersByTimeAsync(1200);
    expect(store.getState().save).toMatchObject({ status: 'error', conflict: true, at: 100 });
    expect((disk.disk.get('p_1') as Project).name).toBe('de la otra');

    // Changes go on in the page; no timer and no explicit save writes them.
    store.getState().updateProject(rename('de esta, más'));
    await vi.advanceTimersByTimeAsync(60_000);
    await store.getState().saveNow();
    expect(await store.getState().closeProject()).toBe(false);
    expect(disk.writes).toHaveLength(1);
    expect(store.getState().project!.name).toBe('de esta, más');
    expect(store.getState().save).toMatchObject({ status: 'error', conflict: true });
    expect(errors).toEqual([]);

    await store.getState().replaceSavedProject();
    expect((disk.disk.get('p_1') as Project).name).toBe('de esta, más');
    expect(store.getState().save).toEqual({ status: 'saved', at: Date.now() });

    // From the version written on, saves are checked again.
    disk.disk.set('p_1', testProject({ id: 'p_1', updatedAt: 1, name: 'de la otra, otra vez' }));
    store.getState().updateProject(rename('de esta, otra vez'));
    await store.getState().saveNow();
    expect(store.getState().save.conflict).toBe(true);
    expect((disk.disk.get('p_1') as Project).name).toBe('de la otra, otra vez');
  });

  it('a failed write while replacing retries without the check until it lands', async () => {
    const { store, disk } = openStore(testProject({ id: 'p_1', updatedAt: 100 }));
    disk.disk.set('p_1', testProject({ id: 'p_1', updatedAt: 150 }));
    store.getState().updateProject(rename('de esta'));
    await store.getState().saveNow();
    disk.hold();
    const replacing = store.getState().replaceSavedProject();
    await vi.waitFor(() => expect(disk.heldCount()).toBe(1), CONDITION_MS);
    disk.rejectWrite('disco lleno');
    await replacing;
    await vi.advanceTimersByTimeAsync(5000);
    disk.resolveWrite();
    await vi.advanceTimersByTimeAsync(0);
    expect(store.getState().save.status).toBe('saved');
    expect((disk.disk.get('p_1') as Project).name).toBe('de esta');
  });
});

describe('replacing the version on disk', () => {
  const picture = (id: string, name: string) => ({ id, name, width: 1, height: 1, marks: [] });
  // Tab B's version: a picture the other tab removed (its file gone), one still there, one B
  // added itself; an analysis with a picture gone and one there; a document gone.
  const pageVersion = () =>
    testProject({
      id: 'p_1',
      updatedAt: 100,
      trainingImages: [picture('img_a', 'campo_1.png'), picture('img_b', 'campo_2.png'), picture('img_n', 'nueva.png')],
      analyses: [{ id: 'a_1', name: 'Análisis 1', images: [picture('img_x', 'pozo_a1.png'), picture('img_y', 'pozo_a2.png')] }],
      documents: [{ id: 'doc_1', name: 'articulo.pdf' }],
    });

  async function refused() {
    const opened = openStore(pageVersion());
    opened.disk.disk.set('p_1', { ...pageVersion(), updatedAt: 150, trainingImages: pageVersion().trainingImages.slice(1, 2) });
    opened.store.getState().updateProject(rename('de esta'));
    await opened.store.getState().saveNow();
    expect(opened.store.getState().save.conflict).toBe(true);
    return opened;
  }

  it('drops and names the pictures and documents whose files are gone; files there, its own new one too, stay', async () => {
    const { store, disk } = await refused();
    disk.files.set('p_1', { images: ['img_b', 'img_n', 'img_y'], docs: [] });
    await store.getState().replaceSavedProject();
    const saved = disk.disk.get('p_1') as Project;
    expect(saved.name).toBe('de esta');
    expect(saved.trainingImages.map((i) => i.id)).toEqual(['img_b', 'img_n']);
    expect(saved.analyses[0].images.map((i) => i.id)).toEqual(['img_y']);
    expect(saved.documents).toEqual([]);
    expect(store.getState().project!.trainingImages.map((i) => i.id)).toEqual(['img_b', 'img_n']);
    expect(store.getState().save).toEqual({ status: 'saved', at: Date.now() });
    const said = store.getState().toasts.filter((t) => t.text === REPLACED_WITHOUT_FILES(['campo_1.png', 'pozo_a1.png', 'articulo.pdf']));
    expect(said).toEqual([expect.objectContaining({ kind: 'error', untilClosed: true })]);
  });

  it('with every file there, writes the version as it is and says nothing', async () => {
    const { store, disk, errors } = await refused();
    disk.files.set('p_1', { images: ['img_a', 'img_b', 'img_n', 'img_x', 'img_y'], docs: ['doc_1'] });
    const before = store.getState().project;
    await store.getState().replaceSavedProject();
    expect((disk.disk.get('p_1') as Project).trainingImages).toEqual(before!.trainingImages);
    expect(errors).toEqual([]);
  });

  it.each([
    {
      name: 'files that cannot be listed: nothing is written, the refusal stands',
      answer: 'Permission denied',
      want: { conflict: true },
      toast: true,
    },
    { name: 'a project gone meanwhile: held as gone', answer: 'GONE: no está', want: { conflict: true, gone: true }, toast: false },
  ])('$name', async ({ answer, want, toast }) => {
    const { store, disk, errors } = await refused();
    disk.spies.listFiles.mockRejectedValueOnce(answer);
    await store.getState().replaceSavedProject();
    expect(disk.writes).toHaveLength(1);
    expect(store.getState().save).toMatchObject(want);
    expect(errors).toEqual(toast ? [`${REPLACE_FAILED}${answer}`] : []);
  });
});

describe('failed writes', () => {
  it('show one toast per streak, retry every 5 s, and end saved when the disk comes back', async () => {
    const { store, disk, errors } = openStore();
    disk.hold();
    store.getState().updateProject(rename('x'));
    await vi.advanceTimersByTimeAsync(1200);
    disk.rejectWrite('disco lleno');
    await vi.advanceTimersByTimeAsync(0);
    for (const text of ['sin permiso', 'disco roto']) {
      await vi.advanceTimersByTimeAsync(4999);
      expect(disk.heldCount()).toBe(0);
      await vi.advanceTimersByTimeAsync(1);
      disk.rejectWrite(text);
      await vi.advanceTimersByTimeAsync(0);
    }
    expect(store.getState().save).toEqual({ status: 'error', error: 'disco roto', at: 0 });
    expect(errors).toEqual(['No se pudo guardar el proyecto: disco lleno. Se reintenta solo cada 5 segundos.']);
    await vi.advanceTimersByTimeAsync(5000);
    disk.resolveWrite();
    await vi.advanceTimersByTimeAsync(0);
    expect(store.getState().save.status).toBe('saved');
    expect(disk.writes).toHaveLength(4);
  });

  it('a change between two failures starts a new streak, and the debounce takes over', async () => {
    const { store, disk, errors } = openStore();
    disk.hold();
    store.getState().updateProject(rename('x'));
    void store.getState().saveNow();
    disk.rejectWrite('uno');
    await vi.advanceTimersByTimeAsync(0);
    store.getState().updateProject(rename('y'));
    await vi.advanceTimersByTimeAsync(1200);
    disk.rejectWrite('dos');
    await vi.advanceTimersByTimeAsync(0);
    expect(errors).toHaveLength(2);
  });

  it('a record refused for its size is said once and never retried by a timer', async () => {
    const { store, disk, errors } = openStore();
    const refusal = 'TOO_LARGE: el proyecto ocuparía más de 512 MB en project.json';
    disk.hold();
    await changeRefused(store, disk, 'x', refusal);
    expect(disk.writes).toHaveLength(1);
    expect(disk.heldCount()).toBe(0);
    expect(store.getState().save).toEqual({ status: 'error', error: 'el proyecto ocuparía más de 512 MB en project.json', at: 0 });
    // A later change tries once more; refused again, it is not said again.
    await changeRefused(store, disk, 'y', refusal);
    expect(disk.writes).toHaveLength(2);
    expect(errors).toEqual([TOO_LARGE_TEXT]);
    // Made smaller, it saves.
    store.getState().updateProject(rename('z'));
    await vi.advanceTimersByTimeAsync(1200);
    disk.resolveWrite();
    await vi.advanceTimersByTimeAsync(0);
    expect(store.getState().save.status).toBe('saved');
  });

  it('a folder kept locked by another writer is one more failed save: the change stays, is said, and retried', async () => {
    const { store, disk, errors } = openStore();
    const busy = 'otra pestaña, ventana o programa lleva más de 5 segundos guardando este proyecto; se puede volver a intentar en un momento';
    disk.hold();
    store.getState().updateProject(rename('x'));
    await vi.advanceTimersByTimeAsync(1200);
    disk.rejectWrite(`BUSY: ${busy}`);
    await vi.advanceTimersByTimeAsync(0);
    expect(store.getState().save).toEqual({ status: 'error', error: busy, at: 0 });
    expect(store.getState().project?.name).toBe('x');
    expect(errors).toEqual([`No se pudo guardar el proyecto: ${busy}. Se reintenta solo cada 5 segundos.`]);
    await vi.advanceTimersByTimeAsync(5000);
    disk.resolveWrite();
    await vi.advanceTimersByTimeAsync(0);
    expect(store.getState().save.status).toBe('saved');
    expect(written(disk)).toEqual(['x', 'x']);
  });

  it('a record on disk that cannot be read holds the change as a refusal: nothing more is written, nothing retried', async () => {
    const { store, disk, errors } = openStore();
    const damaged = 'el project.json que está en el disco no se puede leer; no se guardó y el archivo quedó como estaba';
    disk.hold();
    await changeRefused(store, disk, 'x', `DAMAGED: ${damaged}`);
    expect(store.getState().save).toEqual({ status: 'error', error: damaged, at: 0, conflict: true, damaged: true });
    store.getState().updateProject(rename('y'));
    await vi.advanceTimersByTimeAsync(60_000);
    expect(disk.writes).toHaveLength(1);
    expect(store.getState().project!.name).toBe('y');
    expect(errors).toEqual([]);

    // Asked again while it is still unreadable, the answer is the same; chosen again once the
    // record is back, the save reads it anew and lands over the version it was made on.
    const retry = store.getState().retryRefusedSave();
    await vi.advanceTimersByTimeAsync(0);
    disk.rejectWrite(`DAMAGED: ${damaged}`);
    await retry;
    expect(store.getState().save).toMatchObject({ conflict: true, damaged: true });
    disk.release();
    await store.getState().openProject('p_1');
    expect(store.getState().save).toEqual({ status: 'saved', at: Date.now() });
    expect((disk.disk.get('p_1') as Project).name).toBe('y');
    expect(written(disk)).toEqual(['x', 'y', 'y']);
  });

  it('a tab refused by a restarted serve mode is never retried and says nothing itself (the banner does)', async () => {
    const { store, disk, errors } = openStore();
    const refusal = 'RESTARTED: Vireta se reinició';
    disk.hold();
    await changeRefused(store, disk, 'x', refusal);
    expect(disk.writes).toHaveLength(1);
    expect(store.getState().save).toMatchObject({ status: 'error', error: 'Vireta se reinició' });
    await changeRefused(store, disk, 'y', refusal);
    expect(disk.writes).toHaveLength(2);
    expect(errors).toEqual([]);
  });

  it('a record with a lone surrogate is written well-formed', async () => {
    const { store, disk } = openStore();
    store.getState().updateProject(rename('a\uD800b'));
    await store.getState().saveNow();
    expect(written(disk)).toEqual(['a\uFFFDb']);
    expect(store.getState().project!.name).toBe('a\uFFFDb');
  });
});

describe('a save that fails inside the page', () => {
  it('is a failed save: "Error al guardar", one toast, the change kept, and retried', async () => {
    installProjectJournal();
    const { store, disk, errors } = openStore();
    store.getState().updateProject(rename('guardado'));
    await vi.advanceTimersByTimeAsync(1200);
    const at = store.getState().save.at;
    // A value the journal cannot compare (as a record that reached the store unread would hold).
    store.getState().updateProject((p) => ({ ...p, name: 'editado', metaFields: {} as unknown as string[] }));
    await vi.advanceTimersByTimeAsync(1200);
    expect(store.getState().save).toMatchObject({ status: 'error', at });
    expect(store.getState().project!.name).toBe('editado');
    expect(errors).toHaveLength(1);
    expect(errors[0]).toMatch(/^No se pudo guardar el proyecto: Error: .+\. Se reintenta solo cada 5 segundos\.$/);
    expect(written(disk)).toEqual(['guardado']);
    // Mended in the page, the retry writes it.
    store.setState({ project: { ...store.getState().project!, metaFields: [] } });
    await vi.advanceTimersByTimeAsync(5000);
    expect(written(disk)).toEqual(['guardado', 'editado']);
    expect(store.getState().save.status).toBe('saved');
  });
});

describe('a notes file that cannot be written', () => {
  it('is said once, naming CONTEXTO.md, until a write of it succeeds', async () => {
    installProjectJournal();
    const { store, disk, errors } = openStore();
    disk.spies.writeContext.mockRejectedValue('No space left on device');
    for (const name of ['a', 'b']) {
      store.getState().updateProject(rename(name));
      await vi.advanceTimersByTimeAsync(1200);
    }
    expect(written(disk)).toEqual(['a', 'b']);
    expect(store.getState().save.status).toBe('saved');
    expect(errors).toEqual([contextFailedText('No space left on device')]);
    expect(errors[0]).toContain('CONTEXTO.md');
    disk.spies.writeContext.mockResolvedValueOnce('/p/CONTEXTO.md');
    store.getState().updateProject(rename('c'));
    await vi.advanceTimersByTimeAsync(1200);
    store.getState().updateProject(rename('d'));
    await vi.advanceTimersByTimeAsync(1200);
    expect(errors).toHaveLength(2);
  });
});

describe('a project that is no longer on disk', () => {
  it('a save refused as gone holds the change, writes nothing more, and retries only when asked', async () => {
    const { store, disk } = openStore();
    disk.disk.delete('p_1');
    store.getState().updateProject(rename('x'));
    await vi.advanceTimersByTimeAsync(60_000);
    expect(store.getState().save).toMatchObject({ status: 'error', conflict: true, gone: true, at: 0 });
    expect(disk.writes).toHaveLength(1);
    store.getState().updateProject(rename('y'));
    await vi.advanceTimersByTimeAsync(60_000);
    expect(disk.writes).toHaveLength(1);
    expect(store.getState().project!.name).toBe('y');
    // Back in its place, the retry writes over the version it was made on.
    disk.disk.set('p_1', testProject({ id: 'p_1' }));
    await store.getState().retryRefusedSave();
    expect(store.getState().save.status).toBe('saved');
    expect((disk.disk.get('p_1') as Project).name).toBe('y');
  });

  it.each([
    { name: 'deleted by another tab', change: (d: Map<string, unknown>) => d.delete('p_1'), want: { conflict: true, gone: true } },
    { name: 'unchanged', change: () => undefined, want: { status: 'saved' } },
  ])('shown again, a saved page compares the version on disk: $name', async ({ change, want }) => {
    const { store, disk } = openStore();
    change(disk.disk);
    await store.getState().checkSavedVersion();
    expect(store.getState().save).toMatchObject(want);
    if (!('conflict' in want)) expect(store.getState().save.conflict).toBeUndefined();
  });

  it('shown again with nothing unsaved, a page takes the newer version saved elsewhere and saves its next change over it', async () => {
    const { store, disk } = openStore();
    const shown: string[] = [];
    store.subscribe((s) => {
      for (const t of s.toasts) if (!shown.includes(t.text)) shown.push(t.text);
    });
    disk.disk.set('p_1', testProject({ id: 'p_1', name: 'De la otra pestaña', updatedAt: 5 }));
    await store.getState().checkSavedVersion();
    expect(store.getState().save).toEqual({ status: 'saved', at: 5 });
    expect(store.getState().project!.name).toBe('De la otra pestaña');
    expect(shown).toEqual([NEWER_OPENED]);
    store.getState().updateProject((p) => ({ ...p, description: 'sobre la nueva' }));
    await store.getState().saveNow();
    expect(store.getState().save.status).toBe('saved');
    expect(disk.disk.get('p_1')).toMatchObject({ name: 'De la otra pestaña', description: 'sobre la nueva' });
  });

  it('shown again while an analysis runs in it, a page swaps nothing and offers no choice until a result of its own is refused', async () => {
    const { store, disk } = openStore();
    store.setState({ runner: { ...store.getState().runner, active: true } });
    disk.disk.set('p_1', testProject({ id: 'p_1', name: 'De la otra pestaña', updatedAt: 5 }));
    await store.getState().checkSavedVersion();
    expect(store.getState().save.conflict).toBeUndefined();
    expect(store.getState().project!.name).not.toBe('De la otra pestaña');
    store.getState().updateProject((p) => ({ ...p, description: 'un resultado' }));
    await store.getState().saveNow();
    expect(store.getState().save).toMatchObject({ status: 'error', conflict: true });
    expect(disk.disk.get('p_1')).toMatchObject({ name: 'De la otra pestaña' });
  });

  it('a project gone for one writer is gone for all: no more notes file or save, and the change made after it holds the tab', async () => {
    installProjectJournal();
    const { store, disk } = openStore();
    disk.spies.writeContext.mockRejectedValueOnce('GONE: no está la carpeta del proyecto');
    store.getState().updateProject(rename('x'));
    await vi.advanceTimersByTimeAsync(1200);
    // The record reached the disk, the notes file met the folder gone.
    await vi.waitFor(() => expect(store.getState().save).toMatchObject({ conflict: true, gone: true, error: GONE_TEXT }), CONDITION_MS);
    expect(disk.spies.writeContext).toHaveBeenCalledTimes(1);
    store.getState().updateProject(rename('y'));
    await vi.advanceTimersByTimeAsync(60_000);
    expect(written(disk)).toEqual(['x']);
    expect(disk.spies.writeContext).toHaveBeenCalledTimes(1);
    // The change after it is not on disk: the tab keeps the project.
    expect(await store.getState().closeProject()).toBe(false);
    expect(store.getState().project!.name).toBe('y');
  });

  it('a saved page told by a writer that its project is gone has nothing to lose: it can close', async () => {
    const { store } = openStore();
    store.getState().markProjectGone('p_1');
    expect(store.getState().save).toMatchObject({ conflict: true, gone: true });
    store.getState().markProjectGone('p_otro');
    expect(await store.getState().closeProject()).toBe(true);
    expect(store.getState().project).toBeNull();
  });
});
