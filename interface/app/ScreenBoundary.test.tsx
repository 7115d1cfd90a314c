import './storeForTests.testkit';
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { useAppStore } from '../ground/store';
import { testProject } from '../projects/testProject.testkit';
import type { Project } from '../projects/types';
import { ProjectShell } from './project/ProjectShell';
import { ScreenBoundary } from './ScreenBoundary';

vi.mock('../images/useImageUrl', () => ({ useImageUrl: () => null }));
vi.mock('../ground/channel', () => import('../ground/channel.testkit').then((kit) => kit.channelModule('serve')));

const MESSAGE = 'No se pudo mostrar esta pantalla';

// A record that did not pass through the reading of project files: its status is in no table.
function unreadable(): Project {
  const analysis = { id: 'a_1', name: 'Lote', createdAt: 0, status: 'archived', images: [] };
  return testProject({ analyses: [analysis] });
}

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  useAppStore.setState({ project: null, view: { kind: 'projects' }, focus: {} });
});

describe('a screen that fails', () => {
  it('shows a message in place of the tab; the sidebar, the header and the other tabs keep working', () => {
    // React reports the caught failure on the console; the test needs no such noise.
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    useAppStore.setState({
      project: unreadable(),
      view: { kind: 'project', tab: 'analysis' },
      user: { email: 'ana@lab.org', name: 'Ana', method: 'password' },
    });
    const { rerender } = render(<ProjectShell tab="analysis" />);
    const alert = screen.getByRole('alert');
    expect(within(alert).getByText(MESSAGE)).toBeTruthy();
    expect(screen.getByRole('navigation', { name: 'Navegación principal' })).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Cuenta' })).toBeTruthy();

    fireEvent.click(screen.getByRole('button', { name: /Contexto/ }));
    expect(useAppStore.getState().view).toEqual({ kind: 'project', tab: 'context' });
    rerender(<ProjectShell tab="context" />);
    expect(screen.queryByText(MESSAGE)).toBeNull();

    rerender(<ProjectShell tab="analysis" />);
    fireEvent.click(within(screen.getByRole('alert')).getByRole('button', { name: 'Volver a los proyectos' }));
    expect(useAppStore.getState().view).toEqual({ kind: 'projects' });
  });

  it('a header part that fails leaves the sidebar, the rest of the header and the tab working', () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    // Values no reading repaired: the model picker and the save time cannot be drawn.
    useAppStore.setState({
      project: testProject({ model: null }),
      save: { status: 'saved', at: 'ayer' as unknown as number },
      view: { kind: 'project', tab: 'context' },
      user: { email: 'ana@lab.org', name: 'Ana', method: 'password' },
    });
    render(<ProjectShell tab="context" />);
    expect(screen.getByText('No se pudo mostrar la IA del proyecto')).toBeTruthy();
    expect(screen.getByText('Guardado')).toBeTruthy();
    expect(screen.queryByText(MESSAGE)).toBeNull();
    expect(screen.getByRole('navigation', { name: 'Navegación principal' })).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Cuenta' })).toBeTruthy();
    expect(screen.getByLabelText('Notas del equipo')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: /Documentos/ }));
    expect(useAppStore.getState().view).toEqual({ kind: 'project', tab: 'documents' });
  });

  it('draws again on "Reintentar" and when another project is opened', () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    let broken = true;
    function Fragile() {
      if (broken) throw new Error('dato ilegible');
      return <p>Pantalla</p>;
    }
    const { rerender } = render(
      <ScreenBoundary resetOn="p_1">
        <Fragile />
      </ScreenBoundary>,
    );
    expect(screen.getByText(MESSAGE)).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Reintentar' }));
    expect(screen.getByText(MESSAGE)).toBeTruthy();
    broken = false;
    fireEvent.click(screen.getByRole('button', { name: 'Reintentar' }));
    expect(screen.getByText('Pantalla')).toBeTruthy();

    broken = true;
    act(
      () =>
        void rerender(
          <ScreenBoundary resetOn="p_1">
            <Fragile key="again" />
          </ScreenBoundary>,
        ),
    );
    expect(screen.getByText(MESSAGE)).toBeTruthy();
    broken = false;
    rerender(
      <ScreenBoundary resetOn="p_2">
        <Fragile key="again" />
      </ScreenBoundary>,
    );
    expect(screen.getByText('Pantalla')).toBeTruthy();
  });
});
