import '../storeForTests.testkit';
import { fireEvent, render, screen } from '@testing-library/react';
import { beforeEach, describe, expect, it } from 'vitest';
import { MOD_KEY_LABEL } from '../../ground/keys';
import { useAppStore } from '../store';
import { IDLE_RUNNER } from '../store/shellSlice';
import { marks, testProject } from '../../projects/testProject.testkit';
import { Sidebar } from './Sidebar';

const initial = useAppStore.getState();
const user = { email: 'ana@lab.org', name: 'Ana Pérez', method: 'password' as const };

beforeEach(() => {
  localStorage.clear();
  useAppStore.setState({ ...initial, user, runner: IDLE_RUNNER, view: { kind: 'project', tab: 'prompt' } }, true);
});

describe('Sidebar', () => {
  it('shows the steps with their state, the documents count and the tab keys', () => {
    useAppStore.setState({
      project: testProject({
        labels: [{ id: 'l_a', name: 'A', color: '#22d3ee', description: '' }],
        trainingImages: [{ id: 'img_1', name: 'a', width: 1, height: 1, addedAt: 0, marks: marks('l_a', 5) }],
        documents: [{ id: 'doc_1' }, { id: 'doc_2' }],
      }),
    });
    render(<Sidebar active={{ kind: 'project', tab: 'prompt' }} />);
    expect(screen.getByRole('button', { name: 'Entrenamiento' }).title).toBe(`1. Entrenamiento · listo (${MOD_KEY_LABEL} 1)`);
    expect(screen.getByRole('button', { name: 'Prompt' }).getAttribute('aria-current')).toBe('page');
    expect(screen.getByRole('button', { name: 'Prompt' }).title).toBe(
      `2. Prompt · Escribí de qué se trata y cómo decidir cada etiqueta (${MOD_KEY_LABEL} 2)`,
    );
    expect(screen.getByRole('button', { name: 'Documentos · 2' })).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Contexto' }));
    expect(useAppStore.getState().view).toEqual({ kind: 'project', tab: 'context' });
    expect(screen.queryByRole('button', { name: 'Ana Pérez' })).toBeNull();
  });

  it('collapses through the settings and remembers it', () => {
    useAppStore.setState({ project: testProject() });
    render(<Sidebar active={{ kind: 'project', tab: 'training' }} />);
    const nav = screen.getByRole('navigation', { name: 'Navegación principal' });
    expect(nav.style.width).toBe('204px');
    fireEvent.click(screen.getByRole('button', { name: 'Contraer' }));
    expect(nav.style.width).toBe('56px');
    expect(JSON.parse(localStorage.getItem('vireta.settings')!).sidebarCollapsed).toBe(true);
    expect(screen.getByRole('button', { name: 'Contraer' }).title).toBe(`Expandir barra lateral (${MOD_KEY_LABEL} B)`);
  });

  it('outside a project shows no steps, the account menu, and settings without a way back', () => {
    useAppStore.setState({ view: { kind: 'projects' }, project: null });
    render(<Sidebar active={{ kind: 'projects' }} />);
    expect(screen.queryByText('PASOS')).toBeNull();
    expect(screen.getByText('Elegí un proyecto')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Ana Pérez' }));
    expect(screen.getByRole('menuitem', { name: 'Cerrar sesión' })).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Configuración' }));
    expect(useAppStore.getState().view).toEqual({ kind: 'settings' });
  });
});
