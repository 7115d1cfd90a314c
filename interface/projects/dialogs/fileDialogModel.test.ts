import { describe, expect, it } from 'vitest';
import { joinPath, matchesFilters, resolveSaveName, splitDefaultPath, visibleEntries } from './fileDialogModel';

const ARCHIVES = [{ name: 'Archivos', extensions: ['vireta', 'zip'] }];

describe('file dialog rules', () => {
  it.each([
    { name: 'FOTO.ZIP', filters: ARCHIVES, ok: true },
    { name: 'p.Vireta', filters: ARCHIVES, ok: true },
    { name: 'p.vireta.bak', filters: ARCHIVES, ok: false },
    { name: 'vireta', filters: ARCHIVES, ok: false },
    { name: '.zip', filters: ARCHIVES, ok: false },
    { name: 'x.pdf', filters: undefined, ok: true },
    { name: 'x.pdf', filters: [{ name: 'Todo', extensions: ['*'] }], ok: true },
  ])('$name with $filters.0.extensions → $ok', ({ name, filters, ok }) => {
    expect(matchesFilters(name, filters)).toBe(ok);
  });

  it('shows folders always, files by the filter, and no files when choosing a folder', () => {
    const entries = [
      { name: 'datos', dir: true, size: 0 },
      { name: 'a.ZIP', dir: false, size: 1 },
      { name: 'b.txt', dir: false, size: 1 },
    ];
    expect(visibleEntries(entries, 'open', ARCHIVES).map((e) => e.name)).toEqual(['datos', 'a.ZIP']);
    expect(visibleEntries(entries, 'folder').map((e) => e.name)).toEqual(['datos']);
  });

  it.each([
    { typed: ' informe ', filters: [{ name: 'CSV', extensions: ['csv'] }], answer: { name: 'informe.csv' } },
    { typed: 'informe.CSV', filters: [{ name: 'CSV', extensions: ['csv'] }], answer: { name: 'informe.CSV' } },
    { typed: 'sin filtro', filters: undefined, answer: { name: 'sin filtro' } },
    { typed: '  ', filters: undefined, answer: { error: 'Escribí un nombre para el archivo' } },
    { typed: '../x', filters: undefined, answer: { error: 'El nombre no puede llevar «/» ni «\\»' } },
    { typed: '..', filters: undefined, answer: { error: 'El nombre no puede llevar «/» ni «\\»' } },
  ])('save name "$typed"', ({ typed, filters, answer }) => {
    expect(resolveSaveName(typed, filters)).toEqual(answer);
  });

  it.each([
    { path: undefined, split: { name: '' } },
    { path: 'Linfocitos.vireta', split: { name: 'Linfocitos.vireta' } },
    { path: '/home/ana/x.csv', split: { dir: '/home/ana', name: 'x.csv' } },
    { path: '/x.csv', split: { dir: '/', name: 'x.csv' } },
    { path: 'sub/x.csv', split: { name: 'x.csv' } },
  ])('proposed path $path', ({ path, split }) => {
    expect(splitDefaultPath(path)).toEqual(split);
  });

  it.each([
    ['/home/ana', 'x', '/home/ana/x'],
    ['/', 'x', '/x'],
    ['C:\\Users', 'x', 'C:\\Users\\x'],
  ])('joins %s and %s', (dir, name, joined) => {
    expect(joinPath(dir, name)).toBe(joined);
  });
});
