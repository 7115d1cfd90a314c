import '../app/storeForTests.testkit';
import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { channel } from '../ground/channel.testkit';
import { useAppStore } from '../ground/store';
import { checkForUpdatesNow, LAST_CHECK_KEY, UPDATE_CHECK_INTERVAL_MS } from './updateCheck';
import './updaterApi'; // loaded before the tests, as it is on first use
import { UpdateHost } from './UpdateHost';
import { CONDITION_MS } from '../ground/conditions.testkit';

vi.mock('../ground/channel', () => import('../ground/channel.testkit').then((kit) => kit.channelModule()));

const OFFER = { version: '0.4.0', currentVersion: '0.3.0', date: '2026-12-01T12:00:00Z', notes: '- Uno\n- Dos', host: 'updates.vireta.app' };
const NOW = Date.UTC(2026, 11, 13, 12);
const HOUR = 3_600_000;

type Answer = { resolve: (v: unknown) => void; reject: (e: unknown) => void };

// Each native call waits until the test answers it.
const pending = new Map<string, Answer[]>();
async function answer(command: string, value: unknown, ok = true): Promise<void> {
  await vi.waitFor(() => expect(pending.get(command)?.length ?? 0).toBeGreaterThan(0), CONDITION_MS);
  const next = pending.get(command)!.shift()!;
  await act(async () => (ok ? next.resolve(value) : next.reject(value)));
  await flush();
}
const calls = (command: string) => channel.invoke.mock.calls.filter(([c]) => c === command);

function emitDownload(event: unknown): void {
  const id = (calls('updater.download_and_install').at(-1)![1] as { id: string }).id;
  channel.emit('updater-download', { id, ...(event as object) });
}

const initial = useAppStore.getState();
const saveNow = vi.fn(async (): Promise<void> => undefined);

beforeEach(() => {
  useAppStore.setState({ ...initial, saveNow, save: { status: 'saved' }, toasts: [] }, true);
  const waits = (command: string) => () =>
    new Promise((resolve, reject) => {
      if (!pending.has(command)) pending.set(command, []);
      pending.get(command)!.push({ resolve, reject });
    });
  const commands = ['updater.check', 'updater.download_and_install', 'process.relaunch'];
  channel.reset(Object.fromEntries(commands.map((command) => [command, waits(command)])));
});

afterEach(() => {
  vi.useRealTimers();
  pending.clear();
  saveNow.mockReset();
  localStorage.clear();
});

const flush = () =>
  act(async () => {
    for (let i = 0; i < 5; i++) await Promise.resolve();
  });
const button = (name: string) => screen.getByRole('button', { name }) as HTMLButtonElement;

async function openOffer(): Promise<void> {
  render(<UpdateHost />);
  act(() => void checkForUpdatesNow());
  await answer('updater.check', OFFER);
}

describe('automatic check', () => {
  it.each([
    { name: 'never checked', stored: null, checks: true },
    { name: 'checked 5 h ago', stored: String(NOW - 5 * HOUR), checks: false },
    { name: 'checked 7 h ago', stored: String(NOW - 7 * HOUR), checks: true },
    { name: 'a check time in the future', stored: String(NOW + HOUR), checks: true },
    { name: 'an unreadable check time', stored: 'ayer', checks: true },
  ])('$name', async ({ stored, checks }) => {
    vi.useFakeTimers({ now: NOW, toFake: ['setTimeout', 'clearTimeout', 'Date'] });
    if (stored !== null) localStorage.setItem(LAST_CHECK_KEY, stored);
    render(<UpdateHost />);
    await act(() => vi.advanceTimersByTimeAsync(7999));
    expect(calls('updater.check')).toHaveLength(0);
    await act(() => vi.advanceTimersByTimeAsync(1));
    await flush();
    expect(calls('updater.check')).toHaveLength(checks ? 1 : 0);
    if (!checks) return;
    await answer('updater.check', OFFER);
    expect(screen.getByRole('dialog', { name: 'Hay una versión nueva: 0.4.0' })).toBeTruthy();
    expect(Number(localStorage.getItem(LAST_CHECK_KEY))).toBeGreaterThanOrEqual(NOW + 8000);
  });

  it.each([
    { name: 'finding nothing stores the time', ok: true, reply: null, stored: true },
    { name: 'a failure stores nothing', ok: false, reply: 'El servidor de actualizaciones respondió con el estado 500', stored: false },
  ])('shows nothing: $name', async ({ ok, reply, stored }) => {
    vi.useFakeTimers({ now: NOW, toFake: ['setTimeout', 'clearTimeout', 'Date'] });
    render(<UpdateHost />);
    await act(() => vi.advanceTimersByTimeAsync(8000));
    await answer('updater.check', reply, ok);
    expect(screen.queryByRole('dialog')).toBeNull();
    const time = localStorage.getItem(LAST_CHECK_KEY);
    expect(time === null ? null : Number(time) >= NOW + 8000).toBe(stored ? true : null);
  });

  it('stops with the host', async () => {
    vi.useFakeTimers({ now: NOW, toFake: ['setTimeout', 'clearTimeout', 'Date'] });
    render(<UpdateHost />).unmount();
    await act(() => vi.advanceTimersByTimeAsync(10_000));
    expect(calls('updater.check')).toHaveLength(0);
    expect(UPDATE_CHECK_INTERVAL_MS).toBe(6 * HOUR);
  });
});

describe('manual check', () => {
  it.each([
    { name: 'nothing newer', ok: true, reply: null, text: 'Ya tenés la última versión.' },
    {
      name: 'a failure',
      ok: false,
      reply: 'El servidor de actualizaciones no respondió a tiempo',
      text: 'El servidor de actualizaciones no respondió a tiempo',
    },
    {
      name: 'an update',
      ok: true,
      reply: OFFER,
      text: 'Tenés la 0.3.0. La actualización se descarga de updates.vireta.app, se verifica su firma y se instala sin perder tus proyectos.',
    },
  ])('says it is looking, then shows $name', async ({ ok, reply, text }) => {
    render(<UpdateHost />);
    act(() => void checkForUpdatesNow());
    expect(screen.getByText('Buscando una versión nueva…', { exact: false })).toBeTruthy();
    await answer('updater.check', reply, ok);
    expect(screen.getByText(text)).toBeTruthy();
    expect(screen.queryByText('Buscando una versión nueva…', { exact: false })).toBeNull();
  });

  it('still opens with the outcome after the "checking" dialog was closed', async () => {
    render(<UpdateHost />);
    act(() => void checkForUpdatesNow());
    fireEvent.click(button('Cerrar'));
    expect(screen.queryByRole('dialog')).toBeNull();
    await answer('updater.check', OFFER);
    expect(screen.getAllByRole('listitem').map((li) => li.textContent)).toEqual(['Uno', 'Dos']);
  });
});

describe('installing', () => {
  it('saves, shows the download, then offers the restart, which saves again', async () => {
    await openOffer();
    fireEvent.click(button('Actualizar ahora'));
    await flush();
    expect(saveNow).toHaveBeenCalledTimes(1);
    expect(calls('updater.download_and_install')[0][1]).toMatchObject({ version: '0.4.0' });
    const caption = () => document.querySelector('.update-caption')!.textContent;
    act(() => emitDownload({ event: 'Started', data: { contentLength: 1000 } }));
    expect(caption()).toBe('Descargando… 0 %');
    act(() => emitDownload({ event: 'Progress', data: { chunkLength: 400 } }));
    expect(caption()).toBe('Descargando… 40 %');
    expect((document.querySelector('.update-fill') as HTMLElement).style.width).toBe('40%');
    // Escape, the close button and another download's events change nothing.
    fireEvent.keyDown(window, { key: 'Escape' });
    fireEvent.click(button('Cerrar'));
    act(() => {
      channel.emit('updater-download', { id: 'otro', event: 'Finished' });
    });
    expect(caption()).toBe('Descargando… 40 %');
    act(() => emitDownload({ event: 'Finished' }));
    expect(caption()).toBe('Instalando…');
    await answer('updater.download_and_install', null);
    expect(screen.getByRole('dialog', { name: 'Actualización lista' })).toBeTruthy();
    expect(channel.listening('updater-download')).toBe(0);

    fireEvent.click(button('Reiniciar Vireta'));
    await flush();
    expect(saveNow).toHaveBeenCalledTimes(2);
    expect(calls('process.relaunch')).toHaveLength(1);
  });

  it('shows the unknown size as a 40 % bar', async () => {
    await openOffer();
    fireEvent.click(button('Actualizar ahora'));
    await flush();
    act(() => emitDownload({ event: 'Started', data: { contentLength: null } }));
    act(() => emitDownload({ event: 'Progress', data: { chunkLength: 4096 } }));
    expect(document.querySelector('.update-caption')!.textContent).toBe('Descargando…');
    expect((document.querySelector('.update-fill') as HTMLElement).style.width).toBe('40%');
  });

  it('installs nothing when the save fails, and says so', async () => {
    saveNow.mockImplementation(async () => useAppStore.setState({ save: { status: 'error', error: 'disco lleno' } }));
    await openOffer();
    fireEvent.click(button('Actualizar ahora'));
    await flush();
    expect(calls('updater.download_and_install')).toHaveLength(0);
    expect(screen.getByText('No se pudo instalar la actualización: No se pudo guardar el proyecto… (disco lleno)')).toBeTruthy();
  });

  it('does not relaunch when the save before the restart fails', async () => {
    await openOffer();
    fireEvent.click(button('Actualizar ahora'));
    await flush();
    await answer('updater.download_and_install', null);
    saveNow.mockImplementation(async () => useAppStore.setState({ save: { status: 'dirty' } }));
    fireEvent.click(button('Reiniciar Vireta'));
    await flush();
    expect(calls('process.relaunch')).toHaveLength(0);
    expect(screen.getByText('No se pudo guardar el proyecto…')).toBeTruthy();
  });

  it('starts one installation for a double click during the save', async () => {
    let finishSave = () => {};
    saveNow.mockImplementation(() => new Promise<void>((resolve) => (finishSave = resolve)));
    await openOffer();
    const install = button('Actualizar ahora');
    fireEvent.click(install);
    fireEvent.click(install);
    expect(screen.queryByRole('button', { name: 'Actualizar ahora' })).toBeNull();
    await act(async () => finishSave());
    await flush();
    expect(saveNow).toHaveBeenCalledTimes(1);
    expect(calls('updater.download_and_install')).toHaveLength(1);
  });

  it('reports a refused package as a failed installation', async () => {
    await openOffer();
    fireEvent.click(button('Actualizar ahora'));
    await flush();
    await answer('updater.download_and_install', 'La firma de la actualización no es válida: el paquete no coincide con la firma', false);
    expect(
      screen.getByText('No se pudo instalar la actualización: La firma de la actualización no es válida: el paquete no coincide con la firma'),
    ).toBeTruthy();
  });

  it('waits for a running analysis', async () => {
    useAppStore.setState({ runner: { ...initial.runner, active: true } });
    await openOffer();
    expect(button('Actualizar ahora').disabled).toBe(true);
    expect(screen.getByText('Hay un análisis en curso. Esperá a que termine (o pausalo) para actualizar.')).toBeTruthy();
    fireEvent.click(button('Actualizar ahora'));
    await flush();
    expect(saveNow).not.toHaveBeenCalled();
  });
});
