import '../../app/storeForTests.testkit';
import { act, fireEvent, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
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
  // An import remembers its folder; every test starts in the home folder.
  localStorage.clear();
  channel.reset({
    'dialog.list': (args: { path?: string }) => {
      const path = args.path ?? '/home/ana';
      if (!FOLDERS[path]) throw `No such file or directory: ${path}`;
      return { path, ...FOLDERS[path] };
    },
    'dialog.choose': (args: { paths: string[] }) => args.paths.map((p) => p.replace(/\/+/g, '/')),
  });
});

// A settled dialog leaves the page on its next render; the next test must not see it.
afterEach(async () => {
  await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
});

const names = () => screen.queryAllByRole('option').map((o) => o.textContent);
const click = (name: string) => act(() => fireEvent.click(screen.getByRole('option', { name })));
const press = (name: string) => act(() => fireEvent.click(screen.getByRole('button', { name })));
const selectedNames = () => screen.queryAllByRole('option', { selected: true }).map((o) => o.textContent);
const route = () => (screen.getByLabelText('Ruta') as HTMLInputElement).value;

/** One press of the mouse on the row drawn at `index`, with the browser's click count and time. */
function pressAt(index: number, detail: number, timeStamp: number): HTMLElement {
  const row = screen.getAllByRole('option')[index];
  const event = new MouseEvent('click', { bubbles: true, cancelable: true, detail });
  Object.defineProperty(event, 'timeStamp', { value: timeStamp });
  void act(() => fireEvent(row, event));
  return row;
}

/** A person's double click on a row, as the browser reports it. */
function doubleClick(name: string): void {
  const index = names().indexOf(name);
  pressAt(index, 1, 1000);
  void act(() => fireEvent.dblClick(pressAt(index, 2, 1100)));
}

/** Waits until the folder last asked for is the one drawn, so the next press lands on what the page shows. */
async function drawn(): Promise<void> {
  const asked = channel
    .calls()
    .filter(([c]) => c === 'dialog.list')
    .map(([, a]) => (a as { path?: string }).path ?? '/home/ana');
  await waitFor(() => expect(route()).toBe(asked.at(-1)));
}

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
    doubleClick('datos');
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

  it('chooses the folder being shown, or the one selected in it', async () => {
    const answer = pickFolder('Carpeta de proyectos');
    await waitFor(() => expect(names()).toEqual(['datos']));
    doubleClick('datos');
    await waitFor(() => expect(names()).toEqual([]));
    await press('Elegir esta carpeta');
    expect(await answer).toBe('/home/ana/datos');

    const second = pickFolder('Carpeta de proyectos');
    await waitFor(() => expect(names()).toEqual(['datos']));
    await click('datos');
    expect(selectedNames()).toEqual(['datos']);
    expect(route()).toBe('/home/ana');
    await press('Elegir esta carpeta');
    expect(await second).toBe('/home/ana/datos');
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

    const third = pickProjectExportPath('Linfocitos', 'vireta');
    await waitFor(() => expect(names()).toEqual(['datos', 'p.VIRETA']));
    doubleClick('p.VIRETA');
    expect(await screen.findByText('Ya existe «p.VIRETA» en esta carpeta. ¿Querés reemplazarlo?')).toBeTruthy();
    await press('Reemplazar');
    expect(await third).toBe('/home/ana/p.VIRETA');
    expect(chosen()).toEqual([['/home/ana/p.VIRETA'], ['/home/ana/Linfocitos.vireta'], ['/home/ana/p.VIRETA']]);
  });

  // On a slow disk a listing answers after the user has typed a route or asked for another folder.
  describe('a listing that answers late', () => {
    /** The home folder's listing waits until the test lets it answer; every other answers at once. */
    function holdHome(): () => void {
      let answer: () => void = () => undefined;
      channel.answer('dialog.list', (args: { path?: string }) => {
        const path = args.path ?? '/home/ana';
        if (!FOLDERS[path]) throw `No such file or directory: ${path}`;
        const listing = { path, ...FOLDERS[path] };
        return args.path === undefined ? new Promise((r) => (answer = () => r(listing))) : listing;
      });
      return () => answer();
    }
    const typeRoute = (text: string) => act(() => fireEvent.change(screen.getByLabelText('Ruta'), { target: { value: text } }));
    const accept = () => screen.getByRole('button', { name: 'Elegir esta carpeta' }) as HTMLButtonElement;

    it('keeps the route typed after it was asked for, and "Ir" lists the typed one', async () => {
      const release = holdHome();
      const answer = pickFolder('Carpeta de proyectos');
      await screen.findByLabelText('Ruta');
      await typeRoute('/home/ana/datos');
      release();
      await waitFor(() => expect(names()).toEqual(['datos']));
      expect(route()).toBe('/home/ana/datos');
      await press('Ir');
      await waitFor(() => expect(channel.calls().filter(([c]) => c === 'dialog.list')).toHaveLength(2));
      await waitFor(() => expect(accept().disabled).toBe(false));
      expect(route()).toBe('/home/ana/datos');
      await press('Elegir esta carpeta');
      expect(await answer).toBe('/home/ana/datos');
    });

    it('once another folder was asked for, draws nothing: neither its entries nor its path', async () => {
      const release = holdHome();
      const answer = pickFolder('Carpeta de proyectos');
      await screen.findByLabelText('Ruta');
      await typeRoute('/home');
      await press('Ir');
      await waitFor(() => expect(names()).toEqual(['ana']));
      release();
      // The home folder's answer, had it been drawn, would list «datos».
      await act(async () => await Promise.resolve());
      expect(names()).toEqual(['ana']);
      expect(route()).toBe('/home');
      await press('Elegir esta carpeta');
      expect(await answer).toBe('/home');
    });

    it('a file chosen while the folder on display is listed again stays chosen', async () => {
      const answer = pickFiles({ title: 'Importar', extensions: ['vireta'] });
      await waitFor(() => expect(names()).toEqual(['datos', 'p.VIRETA']));
      const release = holdHome();
      await typeRoute('');
      await press('Ir');
      await click('p.VIRETA');
      release();
      await waitFor(() => expect((screen.getByRole('button', { name: 'Abrir' }) as HTMLButtonElement).disabled).toBe(false));
      expect(selectedNames()).toEqual(['p.VIRETA']);
      await press('Abrir');
      expect(await answer).toEqual(['/home/ana/p.VIRETA']);
    });

    it('nothing is taken from the folder on display while the one asked for last is on its way', async () => {
      const answer = pickFolder('Carpeta de proyectos');
      await waitFor(() => expect(names()).toEqual(['datos']));
      const release = holdHome();
      await typeRoute('');
      await press('Ir');
      await waitFor(() => expect(accept().disabled).toBe(true));
      release();
      await waitFor(() => expect(accept().disabled).toBe(false));
      await press('Elegir esta carpeta');
      expect(await answer).toBe('/home/ana');
    });
  });

  it('opens the folder of an absolute proposed path', async () => {
    const answer = pickProjectExportPath('/home/ana/datos/nuevo.vireta', 'vireta');
    await waitFor(() => expect(names()).toEqual(['viejo.vireta']));
    expect(((await screen.findByLabelText('Nombre')) as HTMLInputElement).value).toBe('nuevo.vireta');
    await press('Cancelar');
    expect(await answer).toBeNull();
  });

  // The folder must open on the second press, never the first: a person's second press
  // comes 120–240 ms later and would land on whatever the opened folder draws there.
  it.each([
    {
      gesture: 'a double click the browser counts',
      presses: [
        [1, 1000],
        [2, 1180],
      ],
      multiple: false,
    },
    {
      gesture: 'a double click the browser counts',
      presses: [
        [1, 1000],
        [2, 1180],
      ],
      multiple: true,
    },
    {
      gesture: 'two single presses 150 ms apart',
      presses: [
        [1, 1000],
        [1, 1150],
      ],
      multiple: false,
    },
    {
      gesture: 'two single presses 150 ms apart',
      presses: [
        [1, 1000],
        [1, 1150],
      ],
      multiple: true,
    },
  ])('$gesture on a folder opens it and takes nothing inside it (several files: $multiple)', async ({ presses, multiple }) => {
    const answer = pickFiles({ title: 'Importar proyecto', extensions: ['vireta'], multiple });
    await waitFor(() => expect(names()).toEqual(['datos', 'p.VIRETA']));
    for (const [detail, at] of presses) {
      await drawn();
      const row = pressAt(0, detail, at);
      if (detail === 2) void act(() => fireEvent.dblClick(row));
    }
    await waitFor(() => expect(names()).toEqual(['viejo.vireta']));
    await drawn();
    expect(selectedNames()).toEqual([]);
    expect((screen.getByRole('button', { name: 'Abrir' }) as HTMLButtonElement).disabled).toBe(true);
    expect(chosen()).toEqual([]);

    await click('viejo.vireta');
    await press('Abrir');
    expect(await answer).toEqual(['/home/ana/datos/viejo.vireta']);
    expect(chosen()).toEqual([['/home/ana/datos/viejo.vireta']]);
  });

  it('a single click selects a folder; presses far apart stay single clicks', async () => {
    const answer = pickFiles({ title: 'Importar proyecto', extensions: ['vireta'] });
    await waitFor(() => expect(names()).toEqual(['datos', 'p.VIRETA']));
    pressAt(0, 1, 1000);
    pressAt(0, 1, 1000 + 800);
    expect(selectedNames()).toEqual(['datos']);
    await click('p.VIRETA');
    expect(selectedNames()).toEqual(['p.VIRETA']);
    expect(route()).toBe('/home/ana');
    expect(channel.calls().filter(([c]) => c === 'dialog.list')).toHaveLength(1);
    await press('Cancelar');
    expect(await answer).toEqual([]);
  });

  it('Enter opens the folder of its row and takes the file of its row', async () => {
    const answer = pickFiles({ title: 'Importar proyecto', extensions: ['vireta'] });
    await waitFor(() => expect(names()).toEqual(['datos', 'p.VIRETA']));
    void act(() => fireEvent.keyDown(screen.getByRole('option', { name: 'datos' }), { key: 'Enter' }));
    await waitFor(() => expect(names()).toEqual(['viejo.vireta']));
    void act(() => fireEvent.keyDown(screen.getByRole('option', { name: 'viejo.vireta' }), { key: 'Enter' }));
    expect(await answer).toEqual(['/home/ana/datos/viejo.vireta']);
  });

  it('with several files allowed, a double click on a file takes it with those already selected', async () => {
    const answer = pickFiles({ title: 'Agregar imágenes', extensions: ['vireta', 'png'], multiple: true });
    await waitFor(() => expect(names()).toEqual(['datos', 'Foto.PNG', 'p.VIRETA']));
    await click('Foto.PNG');
    doubleClick('p.VIRETA');
    expect(await answer).toEqual(['/home/ana/Foto.PNG', '/home/ana/p.VIRETA']);
  });
});
