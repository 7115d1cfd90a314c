import '../../app/storeForTests.testkit';
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { CONDITION_MS } from '../../ground/conditions.testkit';
import { CodedError } from '../../ground/errors';
import { useAppStore } from '../../ground/store';
import { IDLE_RUNNER } from '../../app/store/shellSlice';
import { testProject } from '../testProject.testkit';
import { summarizeProject } from '../record';
import { fakeStorage } from '../testStorage.testkit';
import type { Analysis } from '../types';
import { MenuBar } from '../../menu/MenuBar';
import { ProjectsScreen } from './ProjectsScreen';

const initial = useAppStore.getState();
const analysis = (status: string) => ({ id: `a_${status}`, name: status, status, images: [] }) as unknown as Analysis;
const HELA = testProject({
  id: 'p_hela',
  name: 'Cultivo HeLa',
  description: 'Viabilidad a 24 h',
  updatedAt: 2,
  analyses: [analysis('done'), analysis('draft')],
});
const DRAFTS = testProject({ id: 'p_drafts', name: 'Borradores', updatedAt: 1, analyses: [analysis('draft')] });

let disk: ReturnType<typeof fakeStorage>;

function showList() {
  for (const p of [HELA, DRAFTS]) disk.disk.set(p.id, p);
  useAppStore.setState({ summaries: [HELA, DRAFTS].map(summarizeProject) });
  render(<ProjectsScreen />);
}

const toastTexts = () => useAppStore.getState().toasts.map((t) => `${t.kind}: ${t.text}`);
const rowOf = (name: string) => screen.getByText(name).closest('tr')!;

beforeEach(() => {
  disk = fakeStorage();
  useAppStore.setState(
    {
      ...initial,
      user: { email: 'a@b.c', name: 'Ana', method: 'password' },
      runner: IDLE_RUNNER,
      toasts: [],
      summaries: [],
      project: null,
      view: { kind: 'projects' },
    },
    true,
  );
  useAppStore.setState({ settings: { ...useAppStore.getState().settings, projectsDir: '/p' } });
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe('ProjectsScreen', () => {
  it('without projects shows the empty state only, whose button opens the new-project dialog', () => {
    render(<ProjectsScreen />);
    expect(screen.getByText('Todavía no tenés proyectos')).toBeTruthy();
    expect(screen.queryByPlaceholderText('Buscar proyectos')).toBeNull();
    expect(screen.queryByRole('button', { name: /Importar/ })).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Crear el primer proyecto' }));
    expect(screen.getByRole('dialog')).toBeTruthy();
    expect(screen.getByRole('heading', { name: 'Nuevo proyecto' })).toBeTruthy();
  });

  it('a chosen folder that is missing is said, named, with a retry and the way to another, never as an empty list', async () => {
    disk.spies.listProjects.mockRejectedValue(
      new CodedError('NO_FOLDER', 'la carpeta de proyectos «/p» no está (se movió, se borró o se desconectó su disco); no se creó nada en su lugar'),
    );
    await act(() => useAppStore.getState().loadSummaries());
    render(<ProjectsScreen />);
    expect(screen.getByText('No se encuentra la carpeta de proyectos')).toBeTruthy();
    expect(screen.getByText(/La carpeta «\/p» no está/)).toBeTruthy();
    expect(screen.queryByText('Todavía no tenés proyectos')).toBeNull();
    expect(toastTexts()).toEqual([]);

    // A retry on a slow disk says it works until its answer, and takes no second click meanwhile.
    let answer: (listed: unknown[]) => void = () => undefined;
    disk.spies.listProjects.mockImplementation(() => new Promise((resolve) => (answer = resolve)));
    fireEvent.click(screen.getByRole('button', { name: 'Reintentar' }));
    const busy = screen.getByRole('button', { name: 'Reintentando…' }) as HTMLButtonElement;
    expect(busy.disabled).toBe(true);
    fireEvent.click(busy);
    expect(disk.spies.listProjects).toHaveBeenCalledTimes(2);
    // Back in its place: the retry lists it.
    await act(async () => answer([HELA]));
    await waitFor(() => expect(screen.getByText('Cultivo HeLa')).toBeTruthy(), { timeout: CONDITION_MS });
    expect(screen.queryByText('No se encuentra la carpeta de proyectos')).toBeNull();
    cleanup();
    useAppStore.setState({ projectsFolderMissing: '/p', summaries: [] });
    render(<ProjectsScreen />);
    fireEvent.click(screen.getByRole('button', { name: 'Elegir otra carpeta' }));
    expect(useAppStore.getState().view.kind).toBe('settings');
  });

  it('a folder whose only project cannot be read says so with the reason, never as an empty folder, and lists it once read', async () => {
    const reason = 'project.json dañado (no es JSON válido en la línea 1, columna 40) y sin copia de respaldo';
    disk.spies.listProjects.mockResolvedValue([{ id: 'p_roto', _broken: reason }]);
    await act(() => useAppStore.getState().loadSummaries());
    render(<ProjectsScreen />);
    expect(screen.getByText('No se pudo leer el proyecto de esta carpeta')).toBeTruthy();
    expect(screen.getByText(`carpeta p_roto: ${reason}`)).toBeTruthy();
    expect(screen.queryByText('Todavía no tenés proyectos')).toBeNull();

    // Mended by hand: the retry lists it.
    disk.spies.listProjects.mockResolvedValue([HELA]);
    fireEvent.click(screen.getByRole('button', { name: 'Reintentar' }));
    await waitFor(() => expect(screen.getByText('Cultivo HeLa')).toBeTruthy(), { timeout: CONDITION_MS });
    expect(screen.queryByText('No se pudo leer el proyecto de esta carpeta')).toBeNull();
  });

  it('"Configurar" in the new-project dialog goes to the settings; back, the dialog opens again with what was typed', () => {
    useAppStore.setState({ keyStatus: { gemini: 'missing', openai: 'missing', anthropic: 'missing' } });
    const first = render(<ProjectsScreen />);
    fireEvent.click(screen.getByRole('button', { name: 'Crear el primer proyecto' }));
    fireEvent.change(screen.getByLabelText('Nombre'), { target: { value: 'Cultivo HeLa' } });
    fireEvent.change(screen.getByLabelText('Descripción'), { target: { value: 'Viabilidad a 24 h' } });
    fireEvent.change(screen.getByLabelText('Proveedor de IA'), { target: { value: 'openai' } });
    fireEvent.click(screen.getByRole('button', { name: 'Configurar' }));
    expect(useAppStore.getState().view.kind).toBe('settings');
    first.unmount();

    const back = render(<ProjectsScreen />);
    expect(screen.getByRole('heading', { name: 'Nuevo proyecto' })).toBeTruthy();
    expect((screen.getByLabelText('Nombre') as HTMLInputElement).value).toBe('Cultivo HeLa');
    expect((screen.getByLabelText('Descripción') as HTMLTextAreaElement).value).toBe('Viabilidad a 24 h');
    expect((screen.getByLabelText('Proveedor de IA') as HTMLSelectElement).value).toBe('openai');
    // Cancelled, the draft is gone: the next visit opens no dialog.
    fireEvent.click(screen.getByRole('button', { name: 'Cancelar' }));
    back.unmount();
    render(<ProjectsScreen />);
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('filters by name and description, and names a search without match', () => {
    showList();
    const search = screen.getByPlaceholderText('Buscar proyectos');
    fireEvent.change(search, { target: { value: 'viabilidad' } });
    expect(
      screen
        .getAllByRole('row')
        .slice(1)
        .map((r) => r.getAttribute('data-project')),
    ).toEqual(['p_hela']);
    fireEvent.change(search, { target: { value: 'ratón' } });
    expect(screen.getByText('Ningún proyecto coincide con «ratón»')).toBeTruthy();
  });

  it('"/" outside a field focuses the search; typed into the dialog it stays a character', () => {
    showList();
    // Ctrl+N belongs to the menu bar, which asks the screen for its dialog.
    render(<MenuBar />);
    const search = screen.getByPlaceholderText('Buscar proyectos');
    expect(fireEvent.keyDown(document.body, { key: '/' })).toBe(false);
    expect(document.activeElement).toBe(search);

    search.blur();
    fireEvent.keyDown(window, { key: 'n', ctrlKey: true });
    const description = screen.getByLabelText('Descripción');
    description.focus();
    expect(fireEvent.keyDown(description, { key: '/' })).toBe(true);
    expect(document.activeElement).toBe(description);
  });

  it('a row click opens the project; the row menu does not', async () => {
    showList();
    const open = vi.spyOn(useAppStore.getState(), 'openProject');
    useAppStore.setState({ openProject: open });
    fireEvent.click(within(rowOf('Borradores')).getByRole('button', { name: 'Acciones de Borradores' }));
    fireEvent.click(screen.getByRole('menuitem', { name: 'Abrir' }));
    expect(open.mock.calls).toEqual([['p_drafts']]);
    fireEvent.click(rowOf('Cultivo HeLa'));
    expect(open.mock.calls).toEqual([['p_drafts'], ['p_hela']]);
    await waitFor(() => expect(useAppStore.getState().project?.id).toBe('p_hela'));
  });

  it.each([
    { name: 'an analysis that ran asks for the name', project: 'Cultivo HeLa', id: 'p_hela', typed: true },
    { name: 'only drafts: one confirmation', project: 'Borradores', id: 'p_drafts', typed: false },
  ])('delete: $name', async ({ project, id, typed }) => {
    showList();
    fireEvent.click(screen.getByRole('button', { name: `Acciones de ${project}` }));
    fireEvent.click(screen.getByRole('menuitem', { name: 'Eliminar' }));
    const dialog = screen.getByRole('dialog');
    const confirm = within(dialog).getByRole('button', { name: 'Eliminar' }) as HTMLButtonElement;
    expect(confirm.disabled).toBe(typed);
    if (typed) fireEvent.change(within(dialog).getByRole('textbox'), { target: { value: ` ${project} ` } });
    expect(confirm.disabled).toBe(false);
    await act(async () => fireEvent.click(confirm));
    await waitFor(() => expect(disk.disk.has(id)).toBe(false));
    expect(useAppStore.getState().summaries.map((s) => s.id)).not.toContain(id);
  });

  it.each([
    {
      action: 'Eliminar',
      spy: 'deleteProject',
      text: 'error: No se pudo eliminar «Borradores»: No hay permiso para escribir en esa carpeta (Permission denied)',
    },
    {
      action: 'Duplicar',
      spy: 'readProject',
      text: 'error: No se pudo duplicar «Borradores»: No hay permiso para escribir en esa carpeta (Permission denied)',
    },
  ] as const)('a failed $action is shown in a toast', async ({ action, spy, text }) => {
    showList();
    disk.spies[spy].mockRejectedValue('NO_PERMISSION: Permission denied');
    fireEvent.click(screen.getByRole('button', { name: 'Acciones de Borradores' }));
    fireEvent.click(screen.getByRole('menuitem', { name: action }));
    if (action === 'Eliminar') fireEvent.click(within(screen.getByRole('dialog')).getByRole('button', { name: 'Eliminar' }));
    await waitFor(() => expect(toastTexts()).toEqual([text]));
  });

  it('duplicates through the menu and lists the copy', async () => {
    showList();
    fireEvent.click(screen.getByRole('button', { name: 'Acciones de Cultivo HeLa' }));
    fireEvent.click(screen.getByRole('menuitem', { name: 'Duplicar' }));
    await screen.findByText('Cultivo HeLa (copia)');
    expect(toastTexts()).toEqual(['ok: Se creó «Cultivo HeLa (copia)»']);
  });
});
