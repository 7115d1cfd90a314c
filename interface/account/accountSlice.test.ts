import '../app/storeForTests.testkit';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { useAppStore } from '../ground/store';
import { IDLE_RUNNER } from '../app/store/shellSlice';
import { testProject } from '../projects/testProject.testkit';
import { readSession, saveSession } from './accountStorage';

const initial = useAppStore.getState();
const USER = { email: 'ana@lab.org', name: 'Ana', method: 'password' as const };

function signedIn(closeProject: () => Promise<boolean>, active = false) {
  saveSession(USER);
  useAppStore.setState(
    {
      ...initial,
      user: USER,
      project: testProject({ id: 'p_1' }),
      view: { kind: 'project', tab: 'training' },
      runner: { ...IDLE_RUNNER, active },
      toasts: [],
      closeProject,
    },
    true,
  );
}

afterEach(() => {
  localStorage.clear();
  vi.restoreAllMocks();
});

describe('logout', () => {
  it('saves and closes the project first, then ends the session and shows the sign-in screen', async () => {
    const order: string[] = [];
    signedIn(async () => {
      order.push(`close while signed in: ${readSession()?.email}`);
      useAppStore.setState({ project: null });
      return true;
    });
    await useAppStore.getState().logout();
    expect(order).toEqual(['close while signed in: ana@lab.org']);
    expect(readSession()).toBeNull();
    expect(useAppStore.getState()).toMatchObject({ user: null, project: null, view: { kind: 'projects' } });
  });

  it.each([
    {
      name: 'the project could not be saved',
      active: false,
      closed: false,
      toast: 'El proyecto abierto todavía no está guardado: esperá a que se guarde antes de cerrar sesión.',
    },
    { name: 'an analysis runs', active: true, closed: true, toast: 'Hay un análisis en curso: pausalo antes de cerrar sesión' },
  ])('changes nothing but a toast when $name', async ({ active, closed, toast }) => {
    const closeProject = vi.fn(async () => closed);
    signedIn(closeProject, active);
    await useAppStore.getState().logout();
    expect(closeProject).toHaveBeenCalledTimes(active ? 0 : 1);
    expect(readSession()).toEqual(USER);
    expect(useAppStore.getState().user).toEqual(USER);
    expect(useAppStore.getState().project).not.toBeNull();
    expect(useAppStore.getState().toasts.map((t) => [t.kind, t.text])).toEqual([['error', toast]]);
  });
});
