import '../../app/storeForTests.testkit';
import { act, fireEvent, screen, waitFor } from '@testing-library/react';
import { beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import './FileDialogHost'; // loaded up front so the first dialog does not wait for the transform
import { channel } from '../../ground/channel.testkit';
import { pickFiles, pickFolder, pickProjectExportPath } from './index';

vi.mock('../../ground/channel', () => import('../../ground/channel.testkit').then((kit) => kit.channelModule('serve')));

const FOLDERS: Record<string, { parent: string | null; entries: { name: string; dir: boolean; size: number }[] }> = {
  '/home/ana': {
    parent: '/home',
    entries: [
      { name: 'datos', dir: true, size: 0 },
      { name: 'Foto.PNG', dir: false, size: 10 },
      { name: 'notas.txt', dir: false, size: 3 },
      { name: 'p.VIRETA', dir: false, size: 99 },
    ],
  },
  '/home/ana/datos': { parent: '/home/ana', entries: [{ name: 'viejo.vireta', dir: false, size: 5 }] },
  '/home': { parent: '/', entries: [{ name: 'ana', dir: true, size: 0 }] },
};

// The dialog lives in its own root and updates when listings arrive, as in the page;
// the tests wait for what the user would see instead of wrapping every answer in act.
beforeAll(() => {
  (globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = false;
});

beforeEach(() => {
  channel.reset({
    'dialog.list': (args: { path?: string }) => {
      const path = args.path ?? '/home/ana';
      if (!FOLDERS[path]) throw `No such file or directory: ${path}`;
      return { path, ...FOLDERS[path] };
    },
    'dialog.choose': (args: { paths: string[] }) => args.paths.map((p) => p.replace(/\/+/g, '/')),
  });
});

const names = () => screen.queryAllByRole('option').map((o) => o.textContent);
const click = (name: string) => act(() => fireEvent.click(screen.getByRole('option', { name })));
const press = (name: string) => act(() => fireEvent.click(screen.getByRole('button', { name })));
const chosen = () =>
  channel
    .calls()
    .filter(([c]) => c === 'dialog.choose')
    .map(([, a]) => (a as { paths: string[] }).paths);

describe('the in-page file dialog', () => {
  it('lists the home folder by the filter, navigates, and answers the recorded choice', async () => {
    const answer = pickFiles({ title: 'Importar proyecto', extensions: ['vireta'] });
    expect(await screen.findByText('Importar proyecto')).toBeTruthy();
    await waitFor(() => expect(names()).toEqual(['datos', 'p.VIRETA']));
    await click('datos');
    await waitFor(() => expect(names()).toEqual(['viejo.vireta']));
    expect((screen.getByLabelText('Ruta') as HTMLInputElement).value).toBe('/home/ana/datos');
    await press('Carpeta superior');
    await waitFor(() => expect(names()).toEqual(['datos', 'p.VIRETA']));
    expect((screen.getByRole('button', { name: 'Abrir' }) as HTMLButtonElement).disabled).toBe(true);
    await click('p.VIRETA');
    await press('Abrir');
    expect(await answer).toEqual(['/home/ana/p.VIRETA']);
    expect(chosen()).toEqual([['/home/ana/p.VIRETA']]);
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
  });

  it('a typed path that cannot be listed shows the error; cancel answers nothing', async () => {
    const answer = pickFolder('Carpeta de proyectos');
    await waitFor(() => expect(names()).toEqual(['datos']));
    await act(() => fireEvent.change(screen.getByLabelText('Ruta'), { target: { value: '/nada' } }));
    await press('Ir');
    expect((await screen.findByRole('alert')).textContent).toBe('No such file or directory: /nada');
    await press('Cancelar');
    expect(await answer).toBeNull();
    expect(chosen()).toEqual([]);
  });

  it('chooses the folder being shown', async () => {
    const answer = pickFolder('Carpeta de proyectos');
    await waitFor(() => expect(names()).toEqual(['datos']));
    await click('datos');
    await waitFor(() => expect(names()).toEqual([]));
    await press('Elegir esta carpeta');
    expect(await answer).toBe('/home/ana/datos');
  });

  it('saving over an existing file asks first; a missing extension is added', async () => {
    const first = pickProjectExportPath('p.VIRETA', 'vireta');
    const name = (await screen.findByLabelText('Nombre')) as HTMLInputElement;
    expect(name.value).toBe('p.VIRETA');
    await waitFor(() => expect(names()).toEqual(['datos', 'p.VIRETA']));
    await press('Guardar');
    expect(await screen.findByText('Ya existe «p.VIRETA» en esta carpeta. ¿Querés reemplazarlo?')).toBeTruthy();
    await press('Reemplazar');
    expect(await first).toBe('/home/ana/p.VIRETA');

    const second = pickProjectExportPath('Linfocitos', 'vireta');
    await waitFor(() => expect(names()).toEqual(['datos', 'p.VIRETA']));
    await press('Guardar');
    expect(await second).toBe('/home/ana/Linfocitos.vireta');
    expect(chosen()).toEqual([['/home/ana/p.VIRETA'], ['/home/ana/Linfocitos.vireta']]);
  });

  it('opens the folder of an absolute proposed path', async () => {
    const answer = pickProjectExportPath('/home/ana/datos/nuevo.vireta', 'vireta');
    await waitFor(() => expect(names()).toEqual(['viejo.vireta']));
    expect(((await screen.findByLabelText('Nombre')) as HTMLInputElement).value).toBe('nuevo.vireta');
    await press('Cancelar');
    expect(await answer).toBeNull();
  });
});
