import '../app/storeForTests.testkit';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { channel } from '../ground/channel.testkit';
import { storageApi } from '../projects/storageApi';
import { useAppStore } from '../ground/store';
import { testProject } from '../projects/testProject.testkit';
import { revealContextFile } from './contextActions';
import { ContextTab } from './ContextTab';

vi.mock('../ground/channel', () => import('../ground/channel.testkit').then((kit) => kit.channelModule('browser')));

const initial = useAppStore.getState();
beforeEach(() => {
  channel.reset();
  useAppStore.setState({
    project: testProject({ context: { notes: 'Las mitosis cuentan como **Viva**', journal: [] } }),
    user: { email: 'ana@lab.org', name: 'Ana', method: 'password' },
    save: { status: 'saved' },
    updateProject: (fn) => useAppStore.setState({ project: fn(useAppStore.getState().project!) }),
    saveNow: async () => undefined,
  });
});
afterEach(() => {
  cleanup();
  useAppStore.setState(initial, true);
  vi.restoreAllMocks();
});

describe('ContextTab', () => {
  it('edits the notes, adds logbook notes and shows the document as it changes', () => {
    render(<ContextTab />);
    const doc = screen.getByLabelText('CONTEXTO.md');
    expect(doc.querySelector('strong')?.textContent).toBe('Viva');
    fireEvent.change(screen.getByLabelText('Notas del equipo'), { target: { value: 'El lote 3 tiene menos aumento' } });
    expect(useAppStore.getState().project!.context!.notes).toBe('El lote 3 tiene menos aumento');

    const entry = screen.getByLabelText('Anotar en la bitácora');
    const button = screen.getByRole('button', { name: 'Anotar' });
    fireEvent.change(entry, { target: { value: '   ' } });
    expect((button as HTMLButtonElement).disabled).toBe(true);
    fireEvent.keyDown(entry, { key: 'Enter' });
    expect(useAppStore.getState().project!.context!.journal).toHaveLength(0);

    fireEvent.change(entry, { target: { value: ' Cambiamos el lote de azul tripán ' } });
    fireEvent.keyDown(entry, { key: 'Enter' });
    expect(useAppStore.getState().project!.context!.journal).toMatchObject([{ text: 'Cambiamos el lote de azul tripán', by: 'Ana', note: true }]);
    expect((entry as HTMLInputElement).value).toBe('');
    expect(doc.textContent).toContain('Nota: Cambiamos el lote de azul tripán');
    expect(doc.textContent).toContain('El lote 3 tiene menos aumento');
    // Outside the desktop there is no file to show.
    expect(screen.queryByRole('button', { name: 'Mostrar archivo' })).toBeNull();
  });
});

describe('revealContextFile', () => {
  it('saves, writes the file and reveals the path the write answered', async () => {
    const order: string[] = [];
    useAppStore.setState({ saveNow: async () => void order.push('save') });
    vi.spyOn(storageApi, 'writeContext').mockImplementation(async (_root, id, text) => {
      order.push(`write ${id} ${text.split('\n')[0]}`);
      return '/p/p_0123456789abcdef/CONTEXTO.md';
    });
    channel.transport = 'window';
    channel.answer('opener.reveal', (args) => void order.push(`opener.reveal ${JSON.stringify(args)}`));
    await act(revealContextFile);
    expect(order).toEqual(['save', 'write p_0123456789abcdef # Conteo de linfocitos', 'opener.reveal {"path":"/p/p_0123456789abcdef/CONTEXTO.md"}']);
  });

  it('says why the file could not be shown', async () => {
    vi.spyOn(storageApi, 'writeContext').mockRejectedValue('Permiso denegado');
    await act(revealContextFile);
    expect(useAppStore.getState().toasts.at(-1)).toMatchObject({ kind: 'error', text: 'No se pudo mostrar el archivo: Permiso denegado' });
  });
});
