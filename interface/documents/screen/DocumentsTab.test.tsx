import '../../app/storeForTests.testkit';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Project, ProjectDocument } from '../../projects/types';
import { useAppStore } from '../../ground/store';
import { testProject } from '../../projects/testProject.testkit';
import { docsApi } from '../docsApi';
import { DocumentsTab } from './DocumentsTab';

const initial = useAppStore.getState();
const usage = { calls: 1, inputTokens: 1000, outputTokens: 200 };
const item = (id: string, kind: 'rule' | 'staining', page: number) => ({
  id,
  kind,
  title: `t ${id}`,
  text: `texto ${id}`,
  evidence: [{ page, quote: `cita ${id}` }],
});
const docs: ProjectDocument[] = [
  {
    id: 'doc_a',
    name: 'a.pdf',
    sizeBytes: 900,
    pages: 3,
    addedAt: 0,
    status: 'done',
    extraction: {
      title: 'Paper A',
      authors: ['Smith J'],
      year: 2020,
      items: [item('it_1', 'rule', 2), item('it_2', 'staining', 7)],
      provider: 'gemini',
      model: 'gemini-3.8-flash',
      at: 0,
      usage,
    },
  },
  { id: 'doc_b', name: 'b.pdf', sizeBytes: 1572864, addedAt: 0, status: 'analyzing' },
];

beforeEach(() => {
  vi.spyOn(docsApi, 'read').mockResolvedValue(new Blob(['%PDF']));
  vi.spyOn(URL, 'createObjectURL').mockReturnValue('blob:doc');
  vi.spyOn(URL, 'revokeObjectURL').mockImplementation(() => undefined);
  useAppStore.setState({
    project: testProject({ documents: docs }),
    updateProject: (fn: (p: Project) => Project) => useAppStore.setState({ project: fn(useAppStore.getState().project!) }),
  });
});
afterEach(() => {
  cleanup();
  useAppStore.setState(initial, true);
  vi.restoreAllMocks();
});

describe('DocumentsTab', () => {
  it('moves through the list with the arrows, never behind an open dialog, and shows live and interrupted readings', async () => {
    render(<DocumentsTab />);
    expect(await screen.findByTitle('Documento a.pdf')).toBeTruthy();
    fireEvent.click(screen.getAllByRole('button', { name: 'p. 7' })[0]);
    expect((screen.getByTitle('Documento a.pdf') as HTMLIFrameElement).src).toBe('blob:doc#page=7');

    // The read dialog is open: the arrow must not change the document behind it.
    fireEvent.click(screen.getByRole('button', { name: /Reanalizar/ }));
    expect(screen.getByRole('dialog', { name: 'Volver a analizar el documento' })).toBeTruthy();
    fireEvent.keyDown(window, { key: 'ArrowDown' });
    expect(screen.getByRole('dialog', { name: 'Volver a analizar el documento' })).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Cancelar' }));

    fireEvent.keyDown(window, { key: 'ArrowDown' });
    expect(await screen.findByText('La lectura se interrumpió (se cerró la app). Volvé a analizar.')).toBeTruthy();
    expect(screen.getAllByText('Interrumpido').length).toBeGreaterThan(0);
    act(() => useAppStore.getState().startReading('doc_b'));
    expect(screen.getByText('Leyendo el documento…')).toBeTruthy();
    expect(screen.queryByText('Interrumpido')).toBeNull();
    act(() => useAppStore.getState().stopReading('doc_b'));
    expect(screen.getAllByText('Interrumpido').length).toBeGreaterThan(0);
    fireEvent.keyDown(window, { key: 'ArrowDown' });
    expect(screen.getByTitle('Documento b.pdf')).toBeTruthy();
  });

  it('selects facts for the proposal and clears them with one link', async () => {
    render(<DocumentsTab />);
    await screen.findByTitle('Documento a.pdf');
    const propose = screen.getByRole('button', { name: /Proponer prompt desde la bibliografía/ }) as HTMLButtonElement;
    expect(propose.disabled).toBe(true);
    fireEvent.click(screen.getByRole('button', { name: 'Marcar todo' }));
    expect(propose.textContent).toContain('· 2');
    expect(screen.getByText('2 datos · 2 marcados')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Desmarcar todo' }));
    fireEvent.click(screen.getByRole('checkbox', { name: 'Marcar «t it_2»' }));
    expect(propose.textContent).toContain('· 1');
  });
});
