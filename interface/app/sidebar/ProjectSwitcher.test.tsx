import '../storeForTests.testkit';
import { fireEvent, render, screen } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { ProjectSummary } from '../../projects/types';
import { useAppStore } from '../store';
import { IDLE_RUNNER } from '../store/shellSlice';
import { testProject } from '../../projects/testProject.testkit';
import { ProjectSwitcher } from './ProjectSwitcher';

const initial = useAppStore.getState();
const summary = (i: number): ProjectSummary => ({
  id: `p_${i}`,
  name: `Proyecto ${i}`,
  description: '',
  provider: 'gemini',
  model: 'gemini-3.8-flash',
  updatedAt: 0,
  exampleCount: 0,
  analysisCount: 0,
});

beforeEach(() => {
  useAppStore.setState({ ...initial, project: testProject({ id: 'p_0' }), runner: IDLE_RUNNER, openProject: vi.fn(async () => undefined) }, true);
});

function open() {
  render(<ProjectSwitcher collapsed={false} highlighted={false} />);
  fireEvent.click(screen.getByRole('button', { name: 'Cambiar de proyecto' }));
}

describe('ProjectSwitcher', () => {
  it('lists at most 10 other projects', () => {
    useAppStore.setState({ summaries: Array.from({ length: 13 }, (_, i) => summary(i)) });
    open();
    const items = screen.getAllByRole('menuitem').map((b) => b.textContent);
    expect(items).toEqual([...Array.from({ length: 10 }, (_, i) => `Proyecto ${i + 1}`), 'Nuevo proyecto…', 'Todos los proyectos']);
    expect(screen.getByText('Cambiar a')).toBeTruthy();
    fireEvent.click(screen.getByRole('menuitem', { name: 'Proyecto 3' }));
    expect(useAppStore.getState().openProject).toHaveBeenCalledWith('p_3');
  });

  it('with no other project says so', () => {
    useAppStore.setState({ summaries: [summary(0)] });
    open();
    expect(screen.getByText('No hay otros proyectos')).toBeTruthy();
    expect(screen.getAllByRole('menuitem').map((b) => b.textContent)).toEqual(['Nuevo proyecto…', 'Todos los proyectos']);
  });

  it('while a run is active only the projects list stays available', () => {
    useAppStore.setState({ summaries: [summary(1)], runner: { ...IDLE_RUNNER, active: true } });
    open();
    expect(screen.getByText('Hay un análisis en curso: pausalo para cambiar de proyecto.')).toBeTruthy();
    const disabled = screen.getAllByRole('menuitem').map((b) => (b as HTMLButtonElement).disabled);
    expect(disabled).toEqual([true, true, false]);
  });
});
