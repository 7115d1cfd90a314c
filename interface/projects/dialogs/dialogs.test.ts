import '../../app/storeForTests.testkit';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { channel, inTurn } from '../../ground/channel.testkit';
import { pickFiles, pickFolder, pickProjectExportPath, saveBytesAs } from './index';

vi.mock('../../ground/channel', () => import('../../ground/channel.testkit').then((kit) => kit.channelModule()));

beforeEach(() => channel.reset());
afterEach(() => {
  localStorage.clear();
  vi.useRealTimers();
});

describe('native dialogs in the window', () => {
  it.each([
    { name: 'a cancel', answer: null, files: [] },
    { name: 'one path', answer: '/a.vireta', files: ['/a.vireta'] },
    { name: 'several paths', answer: ['/a.png', '/b.png'], files: ['/a.png', '/b.png'] },
  ])('pickFiles turns $name into a list', async ({ answer, files }) => {
    channel.answer('dialog.open', () => answer);
    expect(await pickFiles({ title: 'Importar proyecto', extensions: ['vireta'] })).toEqual(files);
    expect(channel.invoke).toHaveBeenCalledWith('dialog.open', {
      title: 'Importar proyecto',
      multiple: false,
      filters: [{ name: 'Archivos', extensions: ['vireta'] }],
    });
  });

  it('pickFolder asks for a folder', async () => {
    channel.answer('dialog.open', () => '/datos');
    expect(await pickFolder('Carpeta de proyectos')).toBe('/datos');
    expect(channel.invoke).toHaveBeenCalledWith('dialog.open', { title: 'Carpeta de proyectos', directory: true });
  });

  it('saveBytesAs offers one filter named by the extension and writes to the chosen path', async () => {
    channel.reset({ 'dialog.save': () => '/home/ana/informe 1.csv', write_file: () => null });
    const bytes = new Uint8Array([59]);
    expect(await saveBytesAs('informe.csv', bytes, 'csv', 'text/csv')).toBe(true);
    expect(channel.invoke.mock.calls).toEqual([
      ['dialog.save', { defaultPath: 'informe.csv', filters: [{ name: 'CSV', extensions: ['csv'] }] }],
      ['write_file', bytes, { headers: { 'x-path': '%2Fhome%2Fana%2Finforme%201.csv' } }],
    ]);
  });

  it('saveBytesAs answers false on a cancel and writes nothing', async () => {
    channel.answer('dialog.save', () => null);
    expect(await saveBytesAs('a.csv', new Uint8Array(), 'csv', 'text/csv')).toBe(false);
    expect(channel.invoke).toHaveBeenCalledTimes(1);
  });

  it('pickProjectExportPath names the filter after the product', async () => {
    channel.answer('dialog.save', () => '/x/P.vireta');
    expect(await pickProjectExportPath('P.vireta', 'vireta')).toBe('/x/P.vireta');
    expect(channel.invoke).toHaveBeenCalledWith('dialog.save', {
      defaultPath: 'P.vireta',
      filters: [{ name: 'Proyecto Vireta', extensions: ['vireta'] }],
    });
  });
});

describe('the dialogs start in the folder used last', () => {
  const proposed = () =>
    channel
      .calls()
      .filter(([command]) => command.startsWith('dialog.'))
      .map(([, options]) => (options as { defaultPath?: string }).defaultPath);
  const save = async (projectId: string | undefined, name: string, chosen: string | null) => {
    channel.answer('dialog.save', () => chosen);
    channel.answer('write_file', () => null);
    await saveBytesAs(name, new Uint8Array([1]), 'csv', 'text/csv', projectId);
  };

  it('exports: per project, else the last export of any project; a cancel changes nothing', async () => {
    await save('p1', 'a.csv', '/datos/p1/a.csv');
    await save('p1', 'b.csv', null);
    await save('p2', 'c.csv', '/otra carpeta/c.csv');
    await save('p1', 'd.csv', '/datos/p1/d.csv');
    await save('p2', 'e.csv', null);
    await save('p3', 'f.csv', null);
    channel.answer('dialog.save', () => null);
    await pickProjectExportPath('P.vireta', 'vireta', 'p2');
    expect(proposed()).toEqual([
      'a.csv',
      '/datos/p1/b.csv',
      '/datos/p1/c.csv',
      '/datos/p1/d.csv',
      '/otra carpeta/e.csv',
      '/datos/p1/f.csv',
      '/otra carpeta/P.vireta',
    ]);
  });

  it('imports: the folder the last files came from, for every project', async () => {
    channel.answer(
      'dialog.open',
      inTurn(
        () => ['/fotos/lunes/a.png', '/fotos/lunes/b.png'],
        () => null,
      ),
    );
    await pickFiles({ multiple: true, extensions: ['png'] });
    await pickFiles({ multiple: true, extensions: ['png'] });
    expect(proposed()).toEqual([undefined, '/fotos/lunes/']);
  });

  it('a path the caller proposes is kept as it is', async () => {
    await save('p1', 'a.csv', '/datos/a.csv');
    channel.answer('dialog.save', () => null);
    await pickProjectExportPath('/home/ana/P.vireta', 'vireta', 'p1');
    expect(proposed().at(-1)).toBe('/home/ana/P.vireta');
  });
});

describe('in the browser', () => {
  it('saveBytesAs downloads through a link and releases the address 2 s later', async () => {
    vi.useFakeTimers();
    channel.transport = 'browser';
    const create = vi.spyOn(URL, 'createObjectURL').mockReturnValue('blob:x');
    const revoke = vi.spyOn(URL, 'revokeObjectURL').mockImplementation(() => undefined);
    const click = vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
      expect(this.download).toBe('a.csv');
    });
    expect(await saveBytesAs('a.csv', new Uint8Array([1]), 'csv', 'text/csv')).toBe(true);
    expect((create.mock.calls[0][0] as Blob).type).toBe('text/csv');
    expect(click).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(1999);
    expect(revoke).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(revoke).toHaveBeenCalledWith('blob:x');
    expect(channel.invoke).not.toHaveBeenCalled();
  });
});
