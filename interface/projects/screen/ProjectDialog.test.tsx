import '../../app/storeForTests.testkit';
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { defaultModels } from '../../settings/appSettings';
import { useAppStore } from '../../ground/store';
import { IDLE_RUNNER } from '../../app/store/shellSlice';
import { testProject } from '../testProject.testkit';
import { installProjectJournal } from '../journal';
import { uninstallJournal } from '../journalSeam';
import { summarizeProject } from '../record';
import { fakeStorage } from '../testStorage.testkit';
import type { Project } from '../types';
import { ProjectDialog } from './ProjectDialog';

const initial = useAppStore.getState();
let disk: ReturnType<typeof fakeStorage>;

const value = (label: string) => (screen.getByLabelText(label) as HTMLInputElement).value;
const button = (name: string) => screen.getByRole('button', { name }) as HTMLButtonElement;
const stored = (id: string) => disk.disk.get(id) as Project;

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
      keyStatus: { gemini: 'missing', openai: 'valid', anthropic: 'missing' },
      availableModels: {},
    },
    true,
  );
  useAppStore.setState({
    settings: {
      ...useAppStore.getState().settings,
      projectsDir: '/p',
      defaultProvider: 'gemini',
      models: { ...defaultModels(), openai: 'gpt-5-mini' },
    },
  });
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  uninstallJournal();
});

describe('ProjectDialog, new project', () => {
  it('preselects the provider with a valid key and its settings model, and creates and opens the project', async () => {
    const onClose = vi.fn();
    render(<ProjectDialog onClose={onClose} />);
    expect(value('Proveedor de IA')).toBe('openai');
    expect(value('Modelo')).toBe('gpt-5-mini');
    expect(screen.getByRole('option', { name: 'Google Gemini (recomendado)' })).toBeTruthy();
    expect(button('Crear proyecto').disabled).toBe(true);

    fireEvent.change(screen.getByLabelText('Nombre'), { target: { value: '  Cultivo HeLa ' } });
    fireEvent.change(screen.getByLabelText('Descripción'), { target: { value: 'Viabilidad / 24 h' } });
    await act(async () => fireEvent.keyDown(screen.getByLabelText('Nombre'), { key: 'Enter' }));

    await waitFor(() => expect(onClose).toHaveBeenCalled());
    const project = useAppStore.getState().project!;
    expect(project).toMatchObject({ name: 'Cultivo HeLa', description: 'Viabilidad / 24 h', provider: 'openai', model: 'gpt-5-mini' });
    expect(stored(project.id).name).toBe('Cultivo HeLa');
  });

  it('choosing a provider takes its settings model, and a missing key offers the settings', () => {
    const onClose = vi.fn();
    render(<ProjectDialog onClose={onClose} />);
    fireEvent.change(screen.getByLabelText('Proveedor de IA'), { target: { value: 'anthropic' } });
    expect(value('Modelo')).toBe('claude-sonnet-5-5');
    expect(screen.getByText('Clave de API de Anthropic')).toBeTruthy();
    expect(screen.getByText('Sin cargar')).toBeTruthy();
    fireEvent.click(button('Configurar'));
    expect(onClose).toHaveBeenCalled();
    expect(useAppStore.getState().view).toEqual({ kind: 'settings' });
  });

  it('a failed write stays open and shows the failure', async () => {
    disk.spies.writeProject.mockRejectedValue('No hay espacio en el disco');
    const onClose = vi.fn();
    render(<ProjectDialog onClose={onClose} />);
    fireEvent.change(screen.getByLabelText('Nombre'), { target: { value: 'HeLa' } });
    await act(async () => fireEvent.click(button('Crear proyecto')));
    expect((await screen.findByRole('alert')).textContent).toBe('No hay espacio en el disco');
    expect(onClose).not.toHaveBeenCalled();
    expect(button('Crear proyecto').disabled).toBe(false);
    expect(useAppStore.getState().project).toBeNull();
  });
});

describe('ProjectDialog, editing', () => {
  const other = testProject({ id: 'p_other', name: 'Linfocitos', description: 'viejo', provider: 'gemini', model: 'gemini-3.8-flash', updatedAt: 5 });

  it('renames another project and moves it to the chosen provider on disk', async () => {
    disk.disk.set(other.id, other);
    const onClose = vi.fn();
    render(<ProjectDialog existing={summarizeProject(other)} onClose={onClose} />);
    expect(screen.getByRole('heading', { name: 'Editar proyecto' })).toBeTruthy();
    expect(value('Proveedor de IA')).toBe('gemini');
    expect(value('Modelo')).toBe('gemini-3.8-flash');
    fireEvent.change(screen.getByLabelText('Nombre'), { target: { value: 'Linfocitos T' } });
    fireEvent.change(screen.getByLabelText('Descripción'), { target: { value: ' nuevo ' } });
    fireEvent.change(screen.getByLabelText('Proveedor de IA'), { target: { value: 'openai' } });
    await act(async () => fireEvent.click(button('Guardar')));
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(stored('p_other')).toMatchObject({ name: 'Linfocitos T', description: 'nuevo', provider: 'openai', model: 'gpt-5-mini' });
    expect(stored('p_other').updatedAt).toBeGreaterThan(5);
    expect(useAppStore.getState().summaries).toEqual([expect.objectContaining({ id: 'p_other', provider: 'openai' })]);
  });

  it('moving a closed project to another AI writes it in the project journal', async () => {
    installProjectJournal();
    disk.disk.set(other.id, other);
    const onClose = vi.fn();
    render(<ProjectDialog existing={summarizeProject(other)} onClose={onClose} />);
    fireEvent.change(screen.getByLabelText('Proveedor de IA'), { target: { value: 'openai' } });
    await act(async () => fireEvent.click(button('Guardar')));
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    const entries = stored('p_other').context!.journal;
    expect(entries.map((e) => e.text)).toEqual([expect.stringMatching(/^IA del proyecto: .*Gemini.* → .*GPT.*$/)]);
    expect(entries[0].by).toBe('Ana');
  });

  it('changes the open project through the save pipeline', async () => {
    disk.disk.set(other.id, other);
    await act(() => useAppStore.getState().openProject(other.id));
    render(<ProjectDialog existing={summarizeProject(other)} onClose={() => undefined} />);
    fireEvent.change(screen.getByLabelText('Modelo'), { target: { value: 'gemini-2.5-flash-lite' } });
    await act(async () => fireEvent.click(button('Guardar')));
    await waitFor(() => expect(stored('p_other').model).toBe('gemini-2.5-flash-lite'));
    expect(useAppStore.getState().project).toMatchObject({ model: 'gemini-2.5-flash-lite', name: 'Linfocitos' });
    expect(useAppStore.getState().save.status).toBe('saved');
  });

  it('a failed rename stays open with the error', async () => {
    disk.disk.set(other.id, other);
    disk.spies.writeProject.mockRejectedValue('NO_PERMISSION: Read-only file system');
    const onClose = vi.fn();
    render(<ProjectDialog existing={summarizeProject(other)} onClose={onClose} />);
    fireEvent.change(screen.getByLabelText('Nombre'), { target: { value: 'Otro' } });
    await act(async () => fireEvent.click(button('Guardar')));
    expect((await screen.findByRole('alert')).textContent).toBe('No hay permiso para escribir en esa carpeta (Read-only file system)');
    expect(onClose).not.toHaveBeenCalled();
    expect(stored('p_other').name).toBe('Linfocitos');
  });
});
