import 'fake-indexeddb/auto';
import '../app/storeForTests.testkit';
import { clear, createStore } from 'idb-keyval';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createAppStore } from '../app/store';
import { channel } from '../ground/channel.testkit';
import { failureText } from '../ground/errors';
import { testProject } from './testProject.testkit';
import { NEWER_VERSION_MESSAGE } from './record';
import {
  EXPORT_DESKTOP_ONLY,
  IMPORT_DESKTOP_ONLY,
  RUN_ACTIVE_DELETE,
  RUN_ACTIVE_SWITCH,
  UNSAVED_ASIDE,
  UNSAVED_CONFLICT,
  UNSAVED_GONE,
  UNSAVED_DUPLICATE,
  UNSAVED_OPEN_PROJECT,
  UNSAVED_OUTDATED,
  UNSAVED_RECOVERED,
  UNSAVED_RECOVERED_ELSEWHERE,
  IMPORTED_UNSAVED,
  MISSING_FILES,
  NOT_UNSAVED_FILE,
  TOO_DEEP_FILE,
  TOO_LONG_FILE,
  CHANGES_FILE_APPLIED,
  CHANGES_FILE_LATE,
} from './projectActions';
import { noteSafe } from './openState';
import { storageApi } from './storageApi';
import { allKeptCopies, keepUnsaved } from './unsavedCopy';
import { watchUnsaved } from './unsavedKeeper';
import { duplicateReported } from './screen/reportFailures';
import { fakeStorage } from './testStorage.testkit';
import type { Project } from './types';
import { CONDITION_MS } from '../ground/conditions.testkit';

vi.mock('../ground/channel', () => import('../ground/channel.testkit').then((kit) => kit.channelModule()));
const dialogs = vi.hoisted(() => ({ pickFiles: vi.fn(), pickProjectExportPath: vi.fn(), saveBytesAs: vi.fn() }));
vi.mock('./dialogs', () => dialogs);
const question = vi.hoisted(() => ({ askChangesFile: vi.fn() }));
vi.mock('./dialogs/ChangesFileDialog', () => question);

type Store = ReturnType<typeof createAppStore>;

/** The browser's database works on tasks of its own, which stay real. */
const TIMERS: Parameters<typeof vi.useFakeTimers>[0] = { toFake: ['setTimeout', 'clearTimeout', 'Date'] };

function setup() {
  const disk = fakeStorage();
  const store = createAppStore();
  store.setState({
    settings: { ...store.getState().settings, projectsDir: '/p' },
    user: { email: 'a@b.c', name: 'Ana', method: 'password' },
  });
  const toasts: string[] = [];
  const seen = new Set<string>();
  store.subscribe((s) => {
    for (const t of s.toasts) if (!seen.has(t.id) && seen.add(t.id)) toasts.push(`${t.kind}: ${t.text}`);
  });
  return { store, disk, toasts };
}

function put(disk: ReturnType<typeof fakeStorage>, project: Partial<Project> & { id: string }, extra: object = {}) {
  disk.disk.set(project.id, { ...testProject(project), ...extra });
}

const journalTexts = (p: unknown) => (p as Project).context!.journal.map((e) => e.text);
const running = (store: Store) => store.setState({ runner: { ...store.getState().runner, active: true } });

beforeEach(async () => {
  await clear(createStore('vireta-unsaved', 'copies'));
  channel.reset();
  dialogs.pickFiles.mockReset();
  dialogs.pickProjectExportPath.mockReset();
  dialogs.saveBytesAs.mockReset();
  localStorage.clear();
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('loadSummaries', () => {
  it('leaves broken entries out, names them once with each reason, and sorts the rest newest first', async () => {
    const { store, disk, toasts } = setup();
    put(disk, { id: 'p_old', name: 'Viejo', updatedAt: 1 });
    put(disk, { id: 'p_new', name: 'Nuevo', updatedAt: 9, schemaVersion: 2 });
    disk.disk.set('roto', { id: 'roto', _broken: 'project.json dañado (x) y sin copia de respaldo' });
    disk.disk.set('p_bad', { id: 'p_bad', labels: ['no'] });
    await store.getState().loadSummaries();
    expect(store.getState().summaries.map((s) => s.name)).toEqual(['Nuevo', 'Viejo']);
    expect(toasts).toEqual([
      'error: 2 proyectos no se pudieron leer (carpeta roto, p_bad dentro de la carpeta de proyectos). No se borró nada.' +
        '\nroto: project.json dañado (x) y sin copia de respaldo' +
        '\np_bad: El proyecto está dañado: la lista de etiquetas tiene un elemento que no es un objeto',
    ]);
  });

  it.each([
    {
      name: 'one broken folder',
      broken: ['roto'],
      text: 'Un proyecto no se pudo leer (carpeta roto dentro de la carpeta de proyectos). No se borró nada.\nroto: project.json dañado (Permission denied) y sin copia de respaldo',
    },
  ])('$name', async ({ broken, text }) => {
    const { store, disk, toasts } = setup();
    for (const id of broken) disk.disk.set(id, { id, _broken: 'project.json dañado (Permission denied) y sin copia de respaldo' });
    await store.getState().loadSummaries();
    expect(toasts).toEqual([`error: ${text}`]);
  });

  it('a failed listing keeps the list it had', async () => {
    const { store, disk, toasts } = setup();
    store.setState({ summaries: [{ id: 'p_1' } as never] });
    disk.spies.listProjects.mockRejectedValue('Permission denied');
    await store.getState().loadSummaries();
    expect(store.getState().summaries).toHaveLength(1);
    expect(toasts).toEqual(['error: No se pudieron leer los proyectos: Permission denied']);
  });
});

describe('openProject', () => {
  it('opens on the training tab and writes a recovered project at once', async () => {
    const { store, disk, toasts } = setup();
    const at = new Date(2024, 2, 5, 14, 30).getTime();
    put(
      disk,
      { id: 'p_1', updatedAt: at, analyses: [{ id: 'a', name: 'A', createdAt: 0, status: 'running', images: [] }] },
      { _recovered: true, _damagedCopy: 'project.json.corrupto-20240305-143512' },
    );
    store.setState({ view: { kind: 'settings' }, focus: { analysisId: 'x' } });
    await store.getState().openProject('p_1');
    const state = store.getState();
    expect(state.view).toEqual({ kind: 'project', tab: 'training' });
    expect(state.focus).toEqual({});
    expect(state.project!.analyses[0].status).toBe('paused');
    expect(toasts).toEqual([
      'error: El archivo del proyecto estaba dañado: se abrió la copia de respaldo del 05/03/2024, 14:30:00. ' +
        'El archivo dañado quedó en la carpeta del proyecto como «project.json.corrupto-20240305-143512». Revisá los últimos cambios.',
    ]);
    // Nothing else says why the latest work is missing: the message stays until it is closed.
    expect(state.toasts).toEqual([expect.objectContaining({ kind: 'error', untilClosed: true })]);
    expect(disk.writes.map((w) => w.id)).toEqual(['p_1']);
    expect(disk.writes[0].data).not.toHaveProperty('_recovered');
    expect(disk.writes[0].data).not.toHaveProperty('_damagedCopy');
    expect(state.save.status).toBe('saved');
  });

  it.each([
    { name: 'a newer version', extra: { schemaVersion: 2 }, text: `error: Error: ${NEWER_VERSION_MESSAGE}` },
    { name: 'a missing project', id: 'p_nada', text: 'error: No se pudo abrir el proyecto: p_nada' },
  ])('refuses $name and changes nothing', async ({ extra, id, text }) => {
    const { store, disk, toasts } = setup();
    put(disk, { id: 'p_1' }, extra);
    await store.getState().openProject(id ?? 'p_1');
    expect(toasts).toEqual([text]);
    expect(store.getState().project).toBeNull();
    expect(disk.writes).toEqual([]);
  });

  it('the open project only shows again, keeping a project tab', async () => {
    const { store, disk } = setup();
    store.setState({ project: testProject({ id: 'p_1' }), view: { kind: 'project', tab: 'results' } });
    await store.getState().openProject('p_1');
    expect(store.getState().view).toEqual({ kind: 'project', tab: 'results' });
    expect(disk.spies.readProject).not.toHaveBeenCalled();
  });

  it('saves the project being left first, and refuses while it cannot be saved or a run goes on', async () => {
    vi.useFakeTimers(TIMERS);
    const { store, disk, toasts } = setup();
    put(disk, { id: 'p_2', name: 'Otro' });
    store.setState({ project: testProject({ id: 'p_1' }) });
    store.getState().updateProject((p) => ({ ...p, name: 'editado' }));
    running(store);
    await store.getState().openProject('p_2');
    store.setState({ runner: { ...store.getState().runner, active: false } });
    disk.hold();
    const opening = store.getState().openProject('p_2');
    disk.rejectWrite('disco lleno');
    await opening;
    expect(store.getState().project!.name).toBe('editado');
    disk.release();
    await vi.advanceTimersByTimeAsync(5000);
    await store.getState().openProject('p_2');
    expect(store.getState().project!.name).toBe('Otro');
    expect((disk.disk.get('p_1') as Project).name).toBe('editado');
    expect(toasts).toEqual([
      `error: ${RUN_ACTIVE_SWITCH}`,
      'error: No se pudo guardar el proyecto: disco lleno. Se reintenta solo cada 5 segundos.',
      `error: ${UNSAVED_OPEN_PROJECT}`,
    ]);
  });
});

describe('changes kept by tabs of an earlier run', () => {
  const keptKeys = () => Object.keys(localStorage).filter((k) => k.startsWith('vireta.unsavedProject.'));

  it('the copy made on the version on disk comes back and is saved; another stays until it is in a file', async () => {
    const { store, disk, toasts } = setup();
    put(disk, { id: 'p_1', name: 'En disco', updatedAt: 100 });
    keepUnsaved('/p', 100, testProject({ id: 'p_1', name: 'De la pestaña vieja', updatedAt: 100 }));
    const outdated = { root: '/p', base: 90, keptAt: 1, project: testProject({ id: 'p_1', name: 'De otra pestaña', updatedAt: 90 }) };
    localStorage.setItem('vireta.unsavedProject.p_1.otra', JSON.stringify(outdated));

    await store.getState().openProject('p_1');
    expect(store.getState().project!.name).toBe('De la pestaña vieja');
    expect((disk.disk.get('p_1') as Project).name).toBe('De la pestaña vieja');
    expect(store.getState().save.status).toBe('saved');
    expect(toasts).toEqual([`error: ${UNSAVED_OUTDATED} ${UNSAVED_ASIDE}`, `ok: ${UNSAVED_RECOVERED}`]);
    expect(keptKeys()).toEqual(['vireta.unsavedProject.p_1.otra']);

    const offer = store.getState().toasts.find((t) => t.action)!.action!;
    dialogs.saveBytesAs.mockResolvedValueOnce(false);
    offer.run();
    await vi.waitFor(() => expect(dialogs.saveBytesAs).toHaveBeenCalledTimes(1), CONDITION_MS);
    expect(keptKeys()).toHaveLength(1);
    dialogs.saveBytesAs.mockResolvedValueOnce(true);
    offer.run();
    await vi.waitFor(() => expect(keptKeys()).toEqual([]), CONDITION_MS);
    const [name, bytes] = dialogs.saveBytesAs.mock.calls[1] as [string, Uint8Array];
    expect(name).toBe('De otra pestaña (cambios sin guardar).json');
    expect(JSON.parse(new TextDecoder().decode(bytes))).toMatchObject({ name: 'De otra pestaña' });
  });

  it('a copy kept while the project was read from another projects folder comes back, said as such', async () => {
    const { store, disk, toasts } = setup();
    put(disk, { id: 'p_1', name: 'En disco', updatedAt: 100 });
    keepUnsaved('/disco-viejo/Proyectos', 100, testProject({ id: 'p_1', name: 'Escrito antes de mover la carpeta', updatedAt: 100 }));
    await store.getState().openProject('p_1');
    expect((disk.disk.get('p_1') as Project).name).toBe('Escrito antes de mover la carpeta');
    expect(toasts).toEqual([`ok: ${UNSAVED_RECOVERED_ELSEWHERE('/disco-viejo/Proyectos')}`]);
    expect(keptKeys()).toEqual([]);
  });

  it('a gone project is let go for another folder with its changes kept; a project still in place is not', async () => {
    const { store, disk, toasts } = setup();
    const keeper = watchUnsaved(store);
    try {
      put(disk, { id: 'p_1', name: 'Uno', updatedAt: 100 });
      await store.getState().openProject('p_1');
      expect(await store.getState().setAsideGoneProject()).toBe(false);
      disk.disk.delete('p_1');
      store.getState().updateProject((p) => ({ ...p, name: 'Sin lugar' }));
      await store.getState().saveNow();
      store.getState().setSettings({ projectsDir: '/otra' });
      await vi.waitFor(() => expect(store.getState().settings.projectsDir).toBe('/otra'), CONDITION_MS);
      expect(store.getState().project).toBeNull();
      expect(toasts.at(-1)).toMatch(/^ok: El proyecto que estaba abierto ya no está/);
      // Closed, the copy stays: it is what the next opening or the projects screen offers.
      await new Promise((r) => setTimeout(r, 50));
      expect((await allKeptCopies()).map((c) => [c.root, c.base, c.project.name])).toEqual([['/p', 100, 'Sin lugar']]);
    } finally {
      keeper.stop();
    }
  });

  it('a project gone from the folder is named as gone when the tab is asked to leave it', async () => {
    const { store, disk, toasts } = setup();
    put(disk, { id: 'p_1', name: 'Uno', updatedAt: 100 });
    await store.getState().openProject('p_1');
    disk.disk.delete('p_1');
    store.getState().updateProject((p) => ({ ...p, name: 'De esta' }));
    await store.getState().saveNow();
    expect(store.getState().save).toMatchObject({ conflict: true, gone: true });
    put(disk, { id: 'p_2' });
    await store.getState().openProject('p_2');
    expect(toasts).toEqual([`error: ${UNSAVED_GONE}`]);
    expect(store.getState().project!.name).toBe('De esta');
  });

  it.each([
    { way: 'opening another', refused: [`error: ${UNSAVED_GONE}`], leave: (store: Store) => store.getState().openProject('p_2') },
    {
      way: 'creating another',
      refused: [`error: ${UNSAVED_GONE}`],
      leave: (store: Store) => store.getState().createProject({ name: 'Nuevo', description: '', provider: 'gemini', model: 'm' }),
    },
    { way: 'closing it', refused: [], leave: (store: Store) => store.getState().closeProject() },
  ])('a gone project whose changes are in a file lets the tab go: $way', async ({ leave, refused }) => {
    const { store, disk, toasts } = setup();
    put(disk, { id: 'p_1', name: 'Uno', updatedAt: 100 });
    put(disk, { id: 'p_2', name: 'Dos' });
    await store.getState().openProject('p_1');
    disk.disk.delete('p_1');
    store.getState().updateProject((p) => ({ ...p, name: 'De esta' }));
    await store.getState().saveNow();
    expect(store.getState().save).toMatchObject({ conflict: true, gone: true });
    noteSafe(store.getState().project!);
    // Changed after the file was written, it holds the tab again.
    store.getState().updateProject((p) => ({ ...p, name: 'De esta, después' }));
    await leave(store);
    expect(toasts).toEqual(refused);
    expect(store.getState().project!.name).toBe('De esta, después');
    noteSafe(store.getState().project!);
    await leave(store);
    expect(toasts).toEqual(refused);
    expect(store.getState().project?.name).not.toBe('De esta, después');
    expect(disk.disk.has('p_1')).toBe(false);
  });

  it("after a refused save, the version on disk can be opened in place of the page's", async () => {
    const { store, disk, toasts } = setup();
    put(disk, { id: 'p_1', name: 'Uno', updatedAt: 100 });
    await store.getState().openProject('p_1');
    put(disk, { id: 'p_1', name: 'De la otra pestaña', updatedAt: 150 });
    store.getState().updateProject((p) => ({ ...p, name: 'De esta' }));
    await store.getState().saveNow();
    expect(store.getState().save.conflict).toBe(true);
    put(disk, { id: 'p_2' });
    await store.getState().openProject('p_2');
    expect(toasts).toEqual([`error: ${UNSAVED_CONFLICT}`]);

    await store.getState().openSavedProject();
    expect(store.getState().project!.name).toBe('De la otra pestaña');
    expect(store.getState().save).toEqual({ status: 'saved', at: 150 });
    store.getState().updateProject((p) => ({ ...p, name: 'De esta, sobre la otra' }));
    await store.getState().saveNow();
    expect((disk.disk.get('p_1') as Project).name).toBe('De esta, sobre la otra');
  });
});

describe('createProject', () => {
  it('writes, opens and logs the creation with the description', async () => {
    const { store, disk } = setup();
    const created = await store.getState().createProject({ name: ' Nuevo ', description: ' células T ', provider: 'gemini', model: 'm' });
    expect(created).toBe(true);
    const project = store.getState().project!;
    expect(project.name).toBe('Nuevo');
    expect(journalTexts(disk.disk.get(project.id))).toEqual(['Se creó el proyecto: células T']);
    expect(project.context!.journal[0].by).toBe('Ana');
    expect(store.getState().save).toEqual({ status: 'saved', at: project.updatedAt });
    expect(store.getState().view).toEqual({ kind: 'project', tab: 'training' });
  });

  it('a failed write reaches the caller and leaves the store as it was', async () => {
    const { store, disk } = setup();
    disk.spies.writeProject.mockRejectedValueOnce('No space left on device');
    await expect(store.getState().createProject({ name: 'N', description: '', provider: 'gemini', model: 'm' })).rejects.toBe(
      'No space left on device',
    );
    expect(store.getState().project).toBeNull();
    expect(store.getState().view).toEqual({ kind: 'projects' });
  });

  it('is refused while a run goes on', async () => {
    const { store, disk, toasts } = setup();
    running(store);
    expect(await store.getState().createProject({ name: 'N', description: '', provider: 'gemini', model: 'm' })).toBe(false);
    expect(disk.writes).toEqual([]);
    expect(toasts).toEqual([`error: ${RUN_ACTIVE_SWITCH}`]);
  });
});

describe('renameProject, duplicateProject, deleteProject', () => {
  it('renames a closed project on disk, keeping the old name for an empty one', async () => {
    const { store, disk } = setup();
    put(disk, { id: 'p_1', name: 'Viejo', description: 'd' });
    await store.getState().renameProject('p_1', '   ', 'otra');
    expect(disk.disk.get('p_1')).toMatchObject({ name: 'Viejo', description: 'otra' });
    expect(store.getState().summaries[0]).toMatchObject({ id: 'p_1', description: 'otra' });
  });

  it('renames the open project through the save, keeping a change made during the write', async () => {
    const { store, disk } = setup();
    put(disk, { id: 'p_1', name: 'Viejo' });
    await store.getState().openProject('p_1');
    disk.hold();
    const renaming = store.getState().renameProject('p_1', 'Nuevo');
    store.getState().updateProject((p) => ({ ...p, description: 'durante' }));
    disk.release();
    disk.resolveWrite();
    await renaming;
    expect(store.getState().project).toMatchObject({ name: 'Nuevo', description: 'durante' });
    await store.getState().saveNow();
    expect(disk.disk.get('p_1')).toMatchObject({ name: 'Nuevo', description: 'durante' });
  });

  it('duplicates labels and images whose files copy, without analyses, documents or journal', async () => {
    const { store, disk, toasts } = setup();
    put(disk, {
      id: 'p_1',
      name: 'Fuente',
      labels: [{ id: 'l_1', name: 'Viva', color: '#22d3ee', description: '' }],
      trainingImages: [
        { id: 'img_a', name: 'a', width: 1, height: 1, marks: [], addedAt: 0 },
        { id: 'img_b', name: 'b', width: 1, height: 1, marks: [], addedAt: 0 },
      ],
      analyses: [{ id: 'a_1', name: 'A', createdAt: 0, status: 'done', images: [] }],
      documents: [{ id: 'doc_1' } as never],
      context: { notes: 'notas', journal: [{ id: 'c_1', at: 0, text: 'viejo' }] },
    });
    disk.spies.copyImage.mockImplementation(async (_r, _f, fromImage) => {
      if (fromImage === 'img_b') throw 'No such file';
    });
    await store.getState().duplicateProject('p_1');
    const copy = [...disk.disk.values()].find((p) => (p as Project).id !== 'p_1') as Project;
    expect(copy.name).toBe('Fuente (copia)');
    expect(copy.labels).toEqual([{ id: 'l_1', name: 'Viva', color: '#22d3ee', description: '' }]);
    expect(copy.trainingImages.map((i) => i.name)).toEqual(['a']);
    expect(copy.analyses).toEqual([]);
    expect(copy).not.toHaveProperty('documents');
    expect(copy.context!.notes).toBe('notas');
    expect(journalTexts(copy)).toEqual(['Se creó como copia de «Fuente» (etiquetas, prompt y ejemplos)']);
    expect(toasts).toEqual(['ok: Se creó «Fuente (copia)»']);
    expect(store.getState().project).toBeNull();
  });

  it.each([
    {
      name: 'its own refusal',
      prepare: async (store: Store, disk: ReturnType<typeof fakeStorage>) => {
        await store.getState().openProject('p_1');
        disk.spies.writeProject.mockRejectedValue('DISK_FULL: No space left on device');
        store.getState().updateProject((p) => ({ ...p, description: 'sin guardar' }));
      },
      text: `No se pudo duplicar «Fuente»: Error: ${UNSAVED_DUPLICATE}`,
    },
    {
      name: 'a damaged record',
      prepare: async (_store: Store, disk: ReturnType<typeof fakeStorage>) => void disk.disk.set('p_1', { id: 'p_1', labels: ['no'] }),
      text: 'No se pudo duplicar «Fuente»: Error: El proyecto está dañado: la lista de etiquetas tiene un elemento que no es un objeto',
    },
  ])('a failure the interface raises reads "Error: " in the screen\'s toast: $name', async ({ prepare, text }) => {
    vi.useFakeTimers(TIMERS);
    const { store, disk, toasts } = setup();
    put(disk, { id: 'p_1', name: 'Fuente' });
    await prepare(store, disk);
    expect(await duplicateReported(store.getState, { id: 'p_1', name: 'Fuente' })).toBe(false);
    expect(toasts).toContain(`error: ${text}`);
  });

  it('a failed save of the open project reaches the rename as the save worded it', async () => {
    vi.useFakeTimers(TIMERS);
    const { store, disk } = setup();
    put(disk, { id: 'p_1', name: 'Viejo' });
    await store.getState().openProject('p_1');
    disk.spies.writeProject.mockRejectedValue('DISK_FULL: No space left on device');
    const failure = await store
      .getState()
      .renameProject('p_1', 'Nuevo')
      .catch((e: unknown) => e);
    expect(failureText(failure)).toBe('No hay espacio en el disco (No space left on device)');
  });

  it('deletes the open project after the write in flight, and nothing writes it again', async () => {
    vi.useFakeTimers(TIMERS);
    const { store, disk } = setup();
    put(disk, { id: 'p_1' });
    await store.getState().openProject('p_1');
    disk.hold();
    store.getState().updateProject((p) => ({ ...p, name: 'a' }));
    const saving = store.getState().saveNow();
    store.getState().updateProject((p) => ({ ...p, name: 'b' }));
    const deleting = store.getState().deleteProject('p_1');
    expect(disk.spies.deleteProject).not.toHaveBeenCalled();
    disk.resolveWrite();
    await Promise.all([saving, deleting]);
    await vi.advanceTimersByTimeAsync(20000);
    expect(disk.disk.has('p_1')).toBe(false);
    expect(disk.writes).toHaveLength(1);
    expect(store.getState().project).toBeNull();
  });

  it('refuses to delete the open project while its run goes on', async () => {
    const { store, disk, toasts } = setup();
    store.setState({ project: testProject({ id: 'p_1' }) });
    running(store);
    await store.getState().deleteProject('p_1');
    expect(disk.spies.deleteProject).not.toHaveBeenCalled();
    expect(toasts).toEqual([`error: ${RUN_ACTIVE_DELETE}`]);
  });
});

describe('exportProject and importProject', () => {
  it.each([
    { name: 'export', run: (s: Store) => s.getState().exportProject('p_1'), text: EXPORT_DESKTOP_ONLY },
    { name: 'import', run: (s: Store) => s.getState().importProject(), text: IMPORT_DESKTOP_ONLY },
  ])('$name is desktop only', async ({ run, text }) => {
    channel.transport = 'browser';
    const { store, toasts } = setup();
    await run(store);
    expect(toasts).toEqual([`error: ${text}`]);
  });

  it('proposes a cleaned file name and reports the result', async () => {
    const { store, disk, toasts } = setup();
    store.setState({ summaries: [{ id: 'p_1', name: 'a/b:c*?"<>|\\d' } as never] });
    dialogs.pickProjectExportPath.mockResolvedValueOnce(null).mockResolvedValueOnce('/x/a.vireta').mockResolvedValueOnce('/x/a.vireta');
    await store.getState().exportProject('p_1');
    expect(dialogs.pickProjectExportPath).toHaveBeenCalledWith('a_b_c_______d.vireta', 'vireta', 'p_1');
    await store.getState().exportProject('p_1');
    disk.spies.exportProject.mockRejectedValueOnce('Destino no autorizado');
    await store.getState().exportProject('p_1');
    expect(disk.spies.exportProject).toHaveBeenCalledWith('/p', 'p_1', '/x/a.vireta');
    expect(toasts).toEqual(['ok: Proyecto exportado', 'error: No se pudo exportar: Destino no autorizado']);
  });

  it('refuses to export after a failed save', async () => {
    const { store, disk, toasts } = setup();
    store.setState({ project: testProject({ id: 'p_1' }), save: { status: 'dirty' } });
    disk.spies.writeProject.mockRejectedValue('disco lleno');
    await store.getState().exportProject('p_1');
    expect(dialogs.pickProjectExportPath).not.toHaveBeenCalled();
    expect(toasts.at(-1)).toBe('error: No se pudo exportar: disco lleno');
  });

  it('imports under a new id, renames on a clash, and does not open it', async () => {
    const { store, disk, toasts } = setup();
    store.setState({ summaries: [{ id: 'p_x', name: 'Linfocitos' } as never] });
    dialogs.pickFiles.mockResolvedValue(['/home/ana/l.vireta']);
    disk.spies.importProject.mockResolvedValue({ ...testProject({ id: 'p_archivo', name: 'Linfocitos' }) });
    await store.getState().importProject();
    expect(dialogs.pickFiles).toHaveBeenCalledWith({ extensions: ['vireta', 'morvantis', 'zip', 'json'], title: 'Importar proyecto' });
    const newId = disk.spies.importProject.mock.calls[0][2];
    expect(newId).toMatch(/^p_/);
    expect(disk.disk.get(newId)).toMatchObject({ id: newId, name: 'Linfocitos (importado)' });
    expect(journalTexts(disk.disk.get(newId))).toEqual(['Se importó el proyecto desde un archivo']);
    expect(disk.disk.has('p_archivo')).toBe(false);
    expect(toasts).toEqual(['ok: Se importó «Linfocitos (importado)»']);
    expect(store.getState().project).toBeNull();
  });

  it.each([
    { name: 'a cancelled dialog does nothing', files: [], answer: null, text: null, cleaned: false },
    {
      name: 'a refused archive',
      files: ['/a.zip'],
      answer: 'El archivo no es un proyecto válido',
      text: 'No se pudo importar: El archivo no es un proyecto válido',
      cleaned: false,
    },
    {
      name: 'a record the interface refuses',
      files: ['/a.zip'],
      answer: { schemaVersion: 1.5 },
      text: `No se pudo importar: Error: ${NEWER_VERSION_MESSAGE}`,
      cleaned: true,
    },
  ])('$name', async ({ files, answer, text, cleaned }) => {
    const { store, disk, toasts } = setup();
    dialogs.pickFiles.mockResolvedValue(files);
    if (typeof answer === 'string') disk.spies.importProject.mockRejectedValue(answer);
    else disk.spies.importProject.mockResolvedValue({ ...testProject(), ...answer });
    await store.getState().importProject();
    expect(toasts).toEqual(text ? [`error: ${text}`] : []);
    expect(disk.spies.deleteProject).toHaveBeenCalledTimes(cleaned ? 1 : 0);
    expect(disk.writes).toEqual([]);
  });

  describe('a file of unsaved changes', () => {
    const read = (value: unknown) =>
      vi.spyOn(storageApi, 'readPickedFile').mockResolvedValue(new TextEncoder().encode(typeof value === 'string' ? value : JSON.stringify(value)));

    const FILE = '/home/ana/Uno (cambios sin guardar).json';
    const fromFile = testProject({ id: 'p_1', name: 'Uno', updatedAt: 100, description: 'Del archivo' });

    it('of a project in the folder, made on its version: asked first, naming both; applied, it opens with them and is saved', async () => {
      const { store, disk, toasts } = setup();
      put(disk, { id: 'p_1', name: 'Uno', updatedAt: 100 });
      dialogs.pickFiles.mockResolvedValue([FILE]);
      question.askChangesFile.mockResolvedValue('apply');
      const reading = read(fromFile);
      // As the projects screen has them when its Importar is pressed.
      await store.getState().loadSummaries();
      await store.getState().importProject();
      expect(reading).toHaveBeenCalledWith(FILE, 512 * 1024 * 1024);
      expect(question.askChangesFile).toHaveBeenCalledWith({ file: 'Uno (cambios sin guardar).json', project: 'Uno', outdated: false });
      expect(store.getState().project).toMatchObject({ id: 'p_1', description: 'Del archivo' });
      expect(disk.disk.get('p_1')).toMatchObject({ description: 'Del archivo' });
      expect(toasts).toEqual([`ok: ${CHANGES_FILE_APPLIED('Uno (cambios sin guardar).json', 'Uno')}`]);
      expect(await allKeptCopies()).toEqual([]);
    });

    it.each([
      { name: 'made on its version, cancelled', at: 100, answer: null, outdated: false },
      { name: 'made on an earlier version, cancelled', at: 300, answer: null, outdated: true },
      { name: 'made on its version, taken as a new project', at: 100, answer: 'new', outdated: false },
      { name: 'made on an earlier version, taken as a new project', at: 300, answer: 'new', outdated: true },
    ])('of a project in the folder $name: the saved project is left as it is', async ({ at, answer, outdated }) => {
      const { store, disk, toasts } = setup();
      put(disk, { id: 'p_1', name: 'Uno', updatedAt: at });
      const before = JSON.stringify(disk.disk.get('p_1'));
      dialogs.pickFiles.mockResolvedValue([FILE]);
      question.askChangesFile.mockResolvedValue(answer);
      read(fromFile);
      // As the projects screen has them when its Importar is pressed.
      await store.getState().loadSummaries();
      await store.getState().importProject();
      expect(question.askChangesFile).toHaveBeenCalledWith({ file: 'Uno (cambios sin guardar).json', project: 'Uno', outdated });
      expect(JSON.stringify(disk.disk.get('p_1'))).toBe(before);
      expect(store.getState().project).toBeNull();
      expect(await allKeptCopies()).toEqual([]);
      if (answer === null) {
        expect(toasts).toEqual([]);
        expect(disk.writes).toEqual([]);
        return;
      }
      const [created] = [...disk.disk.keys()].filter((id) => id !== 'p_1');
      expect(disk.disk.get(created)).toMatchObject({ name: 'Uno (importado)', description: 'Del archivo' });
      expect(toasts).toEqual([`ok: ${IMPORTED_UNSAVED('Uno (importado)', 'Uno (cambios sin guardar).json')}`]);
    });

    it('saved again while the question was open: the changes are not applied over that version, and the file is named', async () => {
      const { store, disk, toasts } = setup();
      put(disk, { id: 'p_1', name: 'Uno', updatedAt: 100 });
      dialogs.pickFiles.mockResolvedValue([FILE]);
      question.askChangesFile.mockImplementation(() => {
        put(disk, { id: 'p_1', name: 'Uno', updatedAt: 200, description: 'De otra pestaña' });
        return Promise.resolve('apply');
      });
      read(fromFile);
      // As the projects screen has them when its Importar is pressed.
      await store.getState().loadSummaries();
      await store.getState().importProject();
      expect(disk.disk.get('p_1')).toMatchObject({ updatedAt: 200, description: 'De otra pestaña' });
      expect(store.getState().project).toMatchObject({ updatedAt: 200, description: 'De otra pestaña' });
      expect(toasts).toEqual([`error: ${CHANGES_FILE_LATE('Uno (cambios sin guardar).json', 'Uno')}`]);
    });

    it('of a project in no folder: a new project, naming the files it cannot bring', async () => {
      const { store, disk, toasts } = setup();
      put(disk, { id: 'p_x', name: 'Ido' });
      dialogs.pickFiles.mockResolvedValue(['/home/ana/ido.JSON']);
      const image = (name: string) => ({ id: `img_${name.length}`, name, width: 1, height: 1, marks: [] });
      read(
        testProject({
          id: 'p_ido',
          name: 'Ido',
          trainingImages: [image('campo.png')],
          analyses: [
            { id: 'a_1', name: 'Lote', createdAt: 1, status: 'done', images: [{ ...image('pozo_a1.png'), status: 'done', detections: [] }] },
          ],
          documents: [{ id: 'doc_1', name: 'articulo.pdf', sizeBytes: 1, addedAt: 1, status: 'ready' }],
        }),
      );
      // As the projects screen has them when its Importar is pressed.
      await store.getState().loadSummaries();
      await store.getState().importProject();
      const [created] = [...disk.disk.keys()].filter((id) => id !== 'p_x');
      expect(created).toMatch(/^p_/);
      expect(created).not.toBe('p_ido');
      expect(disk.disk.get(created)).toMatchObject({ name: 'Ido (importado)', trainingImages: [{ name: 'campo.png' }] });
      expect(toasts).toEqual([
        `error: ${IMPORTED_UNSAVED('Ido (importado)', 'ido.JSON')} ${MISSING_FILES(['campo.png', 'pozo_a1.png', 'articulo.pdf'])}`,
      ]);
      expect(store.getState().project).toBeNull();
    });

    it.each([
      { name: 'not JSON', content: '{"id": "p_1", "name": ', text: NOT_UNSAVED_FILE },
      { name: 'not UTF-8', content: null, text: NOT_UNSAVED_FILE },
      { name: 'JSON that is no record', content: [1, 2], text: NOT_UNSAVED_FILE },
      { name: 'an id that names no folder', content: testProject({ id: '../p_1' }), text: NOT_UNSAVED_FILE },
      { name: 'a record of a newer layout', content: testProject({ id: 'p_9', schemaVersion: 1.5 }), text: `Error: ${NEWER_VERSION_MESSAGE}` },
      {
        name: 'a record nested 20 000 deep',
        content: `{"id":"p_1","name":"Uno","notes":${'['.repeat(20_000)}${']'.repeat(20_000)}}`,
        text: TOO_DEEP_FILE,
      },
    ])('$name is refused in words and writes nothing', async ({ content, text }) => {
      const { store, disk, toasts } = setup();
      dialogs.pickFiles.mockResolvedValue(['/a.json']);
      if (content === null) vi.spyOn(storageApi, 'readPickedFile').mockResolvedValue(new Uint8Array([0x7b, 0xff, 0x7d]));
      else read(content);
      // As the projects screen has them when its Importar is pressed.
      await store.getState().loadSummaries();
      await store.getState().importProject();
      expect(toasts).toEqual([`error: No se pudo importar «a.json»: ${text}`]);
      expect(disk.writes).toEqual([]);
      expect(await allKeptCopies()).toEqual([]);
    });
  });

  it('a changes file longer than the longest text the page can hold is refused in words before it is decoded', async () => {
    const { store, disk, toasts } = setup();
    dialogs.pickFiles.mockResolvedValue(['/largo.json']);
    // Only its length is read: a view as long as the longest string, plus one byte.
    vi.spyOn(storageApi, 'readPickedFile').mockResolvedValue(new Uint8Array(new ArrayBuffer(2 ** 29 - 23)));
    await store.getState().importProject();
    expect(toasts).toEqual([`error: No se pudo importar «largo.json»: ${TOO_LONG_FILE}`]);
    expect(disk.writes).toEqual([]);
  });

  it('a failed write after the extraction removes the extracted folder', async () => {
    const { store, disk, toasts } = setup();
    dialogs.pickFiles.mockResolvedValue(['/a.vireta']);
    disk.spies.importProject.mockResolvedValue(testProject());
    disk.spies.writeProject.mockRejectedValue('No space left on device');
    await store.getState().importProject();
    const newId = disk.spies.importProject.mock.calls[0][2];
    expect(disk.spies.deleteProject).toHaveBeenCalledWith('/p', newId);
    expect(toasts).toEqual(['error: No se pudo importar: No space left on device']);
  });
});

describe('closeProject', () => {
  it('closes only once the project is on disk', async () => {
    const { store, disk } = setup();
    store.setState({ project: testProject({ id: 'p_1' }), save: { status: 'dirty' } });
    disk.spies.writeProject.mockRejectedValueOnce('disco lleno');
    expect(await store.getState().closeProject()).toBe(false);
    expect(store.getState().project).not.toBeNull();
    expect(await store.getState().closeProject()).toBe(true);
    expect(store.getState().project).toBeNull();
    expect(disk.disk.has('p_1')).toBe(true);
  });
});
