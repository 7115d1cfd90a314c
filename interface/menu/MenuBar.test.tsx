import '../app/storeForTests.testkit';
import { act, fireEvent, render, screen } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { useAppStore } from '../ground/store';
import { IDLE_RUNNER } from '../app/store/shellSlice';
import { testProject } from '../projects/testProject.testkit';
import { RunButtons } from '../analysis/batch/RunButtons';
import type { Analysis } from '../projects/types';
import { AboutDialog } from './AboutDialog';
import { MenuBar } from './MenuBar';

const initial = useAppStore.getState();
const user = { email: 'ana@lab.org', name: 'Ana Pérez', method: 'password' as const };

beforeEach(() => {
  localStorage.clear();
  useAppStore.setState({ ...initial, user, runner: IDLE_RUNNER, view: { kind: 'projects' } }, true);
});

const key = (k: string, over: KeyboardEventInit = {}) => fireEvent.keyDown(window, { key: k, ...over });
const openMenu = (name: string) => fireEvent.mouseDown(screen.getByRole('menuitem', { name }));

describe('MenuBar', () => {
  it('opens a menu on a press, switches on hover and closes on a second press', () => {
    render(<MenuBar />);
    expect(screen.getByRole('menubar', { name: 'Menú de la aplicación' })).toBeTruthy();
    openMenu('Archivo');
    expect(screen.getByRole('menu', { name: 'Archivo' })).toBeTruthy();
    expect(screen.getByRole('menuitem', { name: 'Archivo' }).getAttribute('aria-expanded')).toBe('true');
    fireEvent.mouseEnter(screen.getByRole('menuitem', { name: 'Ver' }));
    expect(screen.getByRole('menu', { name: 'Ver' })).toBeTruthy();
    openMenu('Ver');
    expect(screen.queryByRole('menu')).toBeNull();
  });

  it('walks the enabled items with the arrows and runs the active one with Enter after closing', async () => {
    vi.useFakeTimers();
    try {
      render(<MenuBar />);
      openMenu('Vireta');
      key('ArrowDown');
      key('ArrowDown');
      expect(screen.getByRole('menuitem', { name: /Configuración/ }).className).toContain('active');
      key('ArrowUp');
      key('ArrowUp');
      expect(screen.getByRole('menuitem', { name: /Cerrar sesión/ }).className).toContain('active');
      key('ArrowDown');
      key('Enter');
      expect(screen.queryByRole('menu')).toBeNull();
      await act(async () => vi.runOnlyPendingTimers());
      expect(screen.getByRole('heading', { name: 'Acerca de Vireta' })).toBeTruthy();
    } finally {
      vi.useRealTimers();
    }
  });

  it('moves to the next menu with the right arrow, wrapping, and closes with Escape or an outside press', () => {
    render(<MenuBar />);
    openMenu('Ayuda');
    key('ArrowRight');
    expect(screen.getByRole('menu', { name: 'Vireta' })).toBeTruthy();
    key('Escape');
    expect(screen.queryByRole('menu')).toBeNull();
    openMenu('Ir');
    fireEvent.mouseDown(document.body);
    expect(screen.queryByRole('menu')).toBeNull();
  });

  it('ticks the theme in use and marks disabled items', () => {
    useAppStore.setState({ settings: { ...useAppStore.getState().settings, theme: 'system' } });
    render(<MenuBar />);
    openMenu('Ver');
    expect(screen.getByRole('menuitemcheckbox', { name: /Según el sistema/ }).getAttribute('aria-checked')).toBe('true');
    expect(screen.getByRole('menuitemcheckbox', { name: /Oscuro/ }).getAttribute('aria-checked')).toBe('false');
    expect(screen.getByRole('menuitem', { name: /Acercar/ }).getAttribute('aria-disabled')).toBe('true');
  });

  it.each([
    { name: 'signed in', signedIn: true, dialog: false, view: 'settings' },
    { name: 'on the sign-in screen', signedIn: false, dialog: false, view: 'projects' },
    { name: 'with a dialog open', signedIn: true, dialog: true, view: 'projects' },
  ])('Ctrl , $name', ({ signedIn, dialog, view }) => {
    if (!signedIn) useAppStore.setState({ user: null });
    render(
      <>
        <MenuBar />
        {dialog && <div role="dialog" aria-modal="true" />}
      </>,
    );
    key(',', { ctrlKey: true });
    expect(useAppStore.getState().view.kind).toBe(view);
  });

  it.each([
    { name: 'Ctrl 3 goes to the analysis tab', e: { key: '3', ctrlKey: true }, view: { kind: 'project', tab: 'analysis' } },
    { name: 'Ctrl N goes to the projects list', e: { key: 'n', ctrlKey: true }, view: { kind: 'projects' } },
    { name: 'Ctrl , stays, keeping the way back', e: { key: ',', ctrlKey: true }, view: { kind: 'settings', from: 'project' } },
  ])('on the settings screen with a project open, $name', ({ e, view }) => {
    useAppStore.setState({ project: testProject(), view: { kind: 'settings', from: 'project' } });
    render(<MenuBar />);
    key(e.key, e);
    expect(useAppStore.getState().view).toEqual(view);
  });

  it('"Analizar lote…" runs the batch the screen offers, and is disabled once that screen is gone', async () => {
    vi.useFakeTimers();
    try {
      const onAnalyze = vi.fn();
      const draft = {
        id: 'a_1',
        name: 'Lote',
        createdAt: 0,
        status: 'draft',
        images: [{ id: 'i', name: 'i.png', width: 1, height: 1, status: 'pending', detections: [] }],
      } as unknown as Analysis;
      const batch = render(
        <RunButtons analysis={draft} thisRuns={false} otherRuns={false} pauseRequested={false} importing={false} onAnalyze={onAnalyze} />,
      );
      render(<MenuBar />);
      openMenu('Análisis');
      fireEvent.click(screen.getByRole('menuitem', { name: /Analizar lote/ }));
      await act(async () => vi.runOnlyPendingTimers());
      expect(onAnalyze).toHaveBeenCalledOnce();
      batch.unmount();
      openMenu('Análisis');
      expect(screen.getByRole('menuitem', { name: /Analizar lote/ }).getAttribute('aria-disabled')).toBe('true');
    } finally {
      vi.useRealTimers();
    }
  });

  it('opens the shortcuts list with Ctrl / and the first menu with F10', () => {
    render(<MenuBar />);
    key('F10');
    expect(screen.getByRole('menu', { name: 'Vireta' })).toBeTruthy();
    key('F10');
    expect(screen.queryByRole('menu')).toBeNull();
    key('/', { ctrlKey: true });
    expect(screen.getByRole('heading', { name: 'Atajos de teclado' })).toBeTruthy();
    expect(screen.getByText('Esta lista de atajos')).toBeTruthy();
  });
});

describe('AboutDialog', () => {
  it('shows the version built into the interface outside the desktop', () => {
    render(<AboutDialog onClose={() => {}} />);
    expect(screen.getByText('Versión 0.3.0')).toBeTruthy();
  });
});
