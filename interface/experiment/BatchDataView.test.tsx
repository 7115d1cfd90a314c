import '../app/storeForTests.testkit';
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import type { Analysis, AnalysisImage } from '../projects/types';
import { useAppStore } from '../ground/store';
import { testProject } from '../projects/testProject.testkit';
import { BatchDataView, LOCKED_BANNER } from './BatchDataView';

const img = (name: string, meta?: Record<string, string>): AnalysisImage => ({
  id: `i_${name}`,
  name,
  width: 10,
  height: 10,
  status: 'done',
  detections: [],
  ...(meta ? { meta } : {}),
});

const saved = useAppStore.getState();
afterEach(() => {
  cleanup();
  useAppStore.setState(saved, true);
});

function mount(over: Partial<Analysis> = {}) {
  const analysis: Analysis = {
    id: 'a_1',
    name: 'A',
    createdAt: 0,
    status: 'done',
    // Out of order on purpose: the grid sorts names naturally.
    images: [img('foto10.png'), img('foto2.png', { Condición: 'KO' }), img('foto1.png', { Condición: 'Ctrl' })],
    ...over,
  };
  useAppStore.setState({ project: testProject({ analyses: [analysis] }), user: { email: 'ana@lab.org' } as never, toasts: [] });
  const view = render(<BatchDataView analysis={analysis} onOpenImage={() => undefined} />);
  const rerender = () => view.rerender(<BatchDataView analysis={useAppStore.getState().project!.analyses[0]} onOpenImage={() => undefined} />);
  return { grid: screen.getByRole('grid', { name: 'Datos por imagen' }), rerender, a: () => useAppStore.getState().project!.analyses[0] };
}

const values = (a: Analysis) => Object.fromEntries(a.images.map((i) => [i.name, i.meta?.Condición ?? '']));

describe('the data grid', () => {
  it('sorts rows naturally, selects a range with Shift, and clears the column on the selection with one undoable toast', () => {
    const { grid, a } = mount();
    const names = [...grid.querySelectorAll('tbody tr')].map((tr) => tr.getAttribute('data-row'));
    expect(names).toEqual(['foto1.png', 'foto2.png', 'foto10.png']);
    fireEvent.mouseDown(screen.getByText('foto1.png'));
    fireEvent.keyDown(grid, { key: 'ArrowDown', shiftKey: true });
    expect(screen.getByText('2 seleccionadas de 3')).toBeTruthy();
    fireEvent.keyDown(grid, { key: 'Delete' });
    expect(values(a())).toEqual({ 'foto10.png': '', 'foto2.png': '', 'foto1.png': '' });
    const toast = useAppStore.getState().toasts.at(-1)!;
    expect(toast.text).toBe('Se borró «Condición» en 2 imágenes');
    act(() => toast.action!.run());
    expect(values(a())).toEqual({ 'foto10.png': '', 'foto2.png': 'KO', 'foto1.png': 'Ctrl' });
  });

  it('a locked analysis shows its values and takes no change from keys, typing, fill down or paste', () => {
    const { grid, a } = mount({ locked: { at: 1, by: 'x' } });
    const before = a();
    expect(screen.getByText(LOCKED_BANNER)).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Asignar valor' })).toBeNull();
    expect(screen.queryByRole('button', { name: 'Opciones de Condición' })).toBeNull();
    fireEvent.mouseDown(screen.getByText('foto1.png'));
    for (const key of ['Delete', 'Backspace', 'Enter', 'x']) fireEvent.keyDown(grid, { key });
    fireEvent.keyDown(grid, { key: 'd', ctrlKey: true, metaKey: true });
    fireEvent.doubleClick(grid.querySelector('[data-cell="0:0"]')!);
    fireEvent.paste(grid, { clipboardData: { getData: () => 'nuevo' } });
    expect(screen.queryByRole('combobox', { name: 'Valor' })).toBeNull();
    expect(a()).toBe(before);
  });

  it('typing opens the editor on the cursor cell; Enter stores the value and moves down; Escape drops it', () => {
    const { grid, a, rerender } = mount();
    fireEvent.mouseDown(grid.querySelector('[data-cell="0:0"]')!);
    fireEvent.keyDown(grid, { key: 'B' });
    const input = screen.getByRole('combobox', { name: 'Valor' }) as HTMLInputElement;
    expect(input.value).toBe('B');
    fireEvent.change(input, { target: { value: 'Base' } });
    fireEvent.keyDown(input, { key: 'Enter' });
    expect(values(a())['foto1.png']).toBe('Base');
    rerender();
    fireEvent.keyDown(grid, { key: 'Z' });
    fireEvent.keyDown(screen.getByRole('combobox', { name: 'Valor' }), { key: 'Escape' });
    expect(values(a())['foto2.png']).toBe('KO');
    expect(a().audit!.map((e) => `${e.imageId} ${e.from} → ${e.to}`)).toEqual(['i_foto1.png Condición: Ctrl → Condición: Base']);
  });

  it('a sheet imported with a blank cell clears the value that image had', async () => {
    const { a } = mount();
    fireEvent.click(screen.getByRole('button', { name: 'Importar CSV' }));
    const sheet = new File(['Archivo,Condición\nfoto1.png,\nfoto2.png,KO2\n'], 'datos.csv', { type: 'text/csv' });
    fireEvent.change(screen.getByLabelText('Archivo CSV o TSV'), { target: { files: [sheet] } });
    fireEvent.click(await screen.findByRole('button', { name: 'Importar 2 filas' }));
    await waitFor(() => expect(values(a())).toEqual({ 'foto10.png': '', 'foto2.png': 'KO2', 'foto1.png': '' }));
  });
});
