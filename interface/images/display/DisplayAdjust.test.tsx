import '../../app/storeForTests.testkit';
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { DisplaySettings, Project } from '../../projects/types';
import { useAppStore } from '../../ground/store';
import { testProject } from '../../projects/testProject.testkit';
import { MenuBar } from '../../menu/MenuBar';
import { DisplayAdjustButton } from './DisplayAdjustButton';
import { defaultDisplay } from './displayModel';
import type { PixelStats } from './stats';

// The statistics arrive when the test's loader settles; `loading` is the load in flight.
const statsLoader = vi.hoisted(() => ({
  next: null as null | (() => Promise<unknown>),
  loading: null as null | Promise<unknown>,
}));
vi.mock('./usePixelStats', async (original) => {
  const real = await original<typeof import('./usePixelStats')>();
  const { useEffect, useState } = await import('react');
  return {
    ...real,
    usePixelStats: (url: string | null, active: boolean) => {
      const [stats, setStats] = useState<unknown>(null);
      useEffect(() => {
        if (!active || !url || !statsLoader.next) return;
        let live = true;
        statsLoader.loading = statsLoader.next().then(
          (s) => live && setStats(s),
          () => undefined,
        );
        return () => {
          live = false;
        };
      }, [url, active]);
      return active ? stats : null;
    },
  };
});

function colourStats(): PixelStats {
  const h = () => Uint32Array.from({ length: 256 }, (_, i) => (i >= 50 && i <= 200 ? 10 : 0));
  return { histograms: [h(), h(), h()], count: 1510, grayscale: false };
}

const display = () => useAppStore.getState().project!.display;

function setDisplay(d?: DisplaySettings) {
  useAppStore.setState({ project: testProject(d ? { display: d } : {}) });
}

beforeEach(() => {
  statsLoader.next = async () => colourStats();
  statsLoader.loading = null;
  setDisplay();
  useAppStore.setState({
    updateProject: (t: (p: Project) => Project) => useAppStore.setState((s) => ({ project: t(s.project!) })),
  });
});
afterEach(() => {
  cleanup();
  useAppStore.setState({ project: null });
});

const popover = () => screen.queryByRole('dialog', { name: 'Ajustes de imagen' });

async function openPopover() {
  fireEvent.click(screen.getByTitle('Brillo, contraste y canales (B)'));
  // The popover asks for the picture statistics as it opens; they settle before the test looks.
  await act(async () => statsLoader.loading);
  return popover()!;
}

describe('DisplayAdjustButton', () => {
  it('toggles with B outside text fields and dialogs, and Escape closes without reaching the views', async () => {
    // The key is the published action's, answered by the menu bar's key listener.
    const view = render(
      <>
        <MenuBar />
        <input aria-label="nota" />
        <DisplayAdjustButton url="blob:x" />
      </>,
    );
    fireEvent.keyDown(screen.getByLabelText('nota'), { key: 'b' });
    expect(popover()).toBeNull();
    view.rerender(
      <>
        <MenuBar />
        <input aria-label="nota" />
        <DisplayAdjustButton url="blob:x" />
        <div role="dialog" aria-modal="true" />
      </>,
    );
    fireEvent.keyDown(document.body, { key: 'b' });
    expect(popover()).toBeNull();
    view.rerender(
      <>
        <MenuBar />
        <input aria-label="nota" />
        <DisplayAdjustButton url="blob:x" />
      </>,
    );
    fireEvent.keyDown(document.body, { key: 'B' });
    expect(popover()).not.toBeNull();
    fireEvent.keyDown(document.body, { key: 'b', ctrlKey: true });
    expect(popover()).not.toBeNull();
    const below = vi.fn();
    window.addEventListener('keydown', below);
    fireEvent.keyDown(document.body, { key: 'Escape' });
    window.removeEventListener('keydown', below);
    expect(popover()).toBeNull();
    expect(below).not.toHaveBeenCalled();
  });

  it('shows the picture channel names while the project has no settings, and marks adjusted settings', async () => {
    render(<DisplayAdjustButton url="blob:x" channelNames={['DAPI', 'GFP']} />);
    const button = screen.getByTitle('Brillo, contraste y canales (B)');
    expect(button.className).not.toContain('dp-adjusted');
    const p = await openPopover();
    expect([1, 2, 3].map((i) => (within(p).getByLabelText(`Nombre del canal ${i}`) as HTMLInputElement).value)).toEqual(['DAPI', 'GFP', 'Azul']);
    expect(within(p).getByRole('button', { name: 'Restablecer' })).toHaveProperty('disabled', true);
    fireEvent.click(within(p).getByLabelText('Invertir'));
    expect(display()?.invert).toBe(true);
    expect(display()?.channels.map((c) => c.name)).toEqual(['DAPI', 'GFP', 'Azul']);
    expect(button.className).toContain('dp-adjusted');
  });

  it('enables the colour map only with one visible channel on a colour picture', async () => {
    render(<DisplayAdjustButton url="blob:x" />);
    const p = await openPopover();
    const select = within(p).getByRole('combobox') as HTMLSelectElement;
    expect(select.disabled).toBe(true);
    expect(select.title).toBe('Dejá visible un solo canal para aplicar un mapa de color');
    expect(p.textContent).toContain('Para usar un mapa de color dejá visible un solo canal.');
    const hide = () => within(p).getAllByRole('button', { name: 'Ocultar canal' });
    fireEvent.click(hide()[1]);
    expect(select.disabled).toBe(true);
    fireEvent.click(hide()[1]);
    expect(select.disabled).toBe(false);
    fireEvent.change(select, { target: { value: 'fire' } });
    expect(display()?.lut).toBe('fire');
    // A map chosen before stays selectable when channels come back.
    fireEvent.click(within(p).getAllByRole('button', { name: 'Mostrar canal' })[0]);
    expect(select.disabled).toBe(false);
  });

  it('runs Auto from the picture statistics and restores the default keeping applyToAI', async () => {
    render(<DisplayAdjustButton url="blob:x" />);
    const p = await openPopover();
    fireEvent.click(within(p).getByLabelText('Aplicar también a las imágenes que se envían a la IA'));
    fireEvent.click(within(p).getByRole('button', { name: 'Auto' }));
    expect(display()?.channels.map((c) => [c.min, c.max])).toEqual([
      [50, 200],
      [50, 200],
      [50, 200],
    ]);
    fireEvent.click(within(p).getByRole('button', { name: 'Restablecer' }));
    expect(display()).toEqual({ ...defaultDisplay(), applyToAI: true });
  });

  it('leaves Auto disabled while the statistics are missing', async () => {
    statsLoader.next = () => Promise.reject(new Error('no'));
    render(<DisplayAdjustButton url="blob:x" />);
    const p = await openPopover();
    expect(within(p).getByRole('button', { name: 'Auto' })).toHaveProperty('disabled', true);
  });

  it('keeps a stepped slider moving where the read-back value would stall', async () => {
    render(<DisplayAdjustButton url="blob:x" />);
    const p = await openPopover();
    const contrast = within(p).getByLabelText(/^Contraste/) as HTMLInputElement;
    act(() => contrast.focus());
    for (let i = 0; i < 60; i++) fireEvent.change(contrast, { target: { value: String(Number(contrast.value) + 1) } });
    expect(contrast.value).toBe('60');
    const brightness = within(p).getByLabelText(/^Brillo/) as HTMLInputElement;
    act(() => brightness.focus());
    for (let i = 0; i < 20; i++) fireEvent.change(brightness, { target: { value: String(Number(brightness.value) + 1) } });
    expect(contrast.value).toBe('60');
    expect(brightness.value).toBe('20');
  });

  it('writes a level edit with the clamped other end, and gamma from the log slider', async () => {
    const d = defaultDisplay();
    d.channels[0] = { ...d.channels[0], min: -32, max: 287 };
    setDisplay(d);
    render(<DisplayAdjustButton url="blob:x" />);
    const p = await openPopover();
    fireEvent.click(within(p).getAllByRole('button', { name: 'Niveles del canal' })[0]);
    const min = within(p).getByLabelText(/^Mínimo/) as HTMLInputElement;
    expect(min.value).toBe('0');
    fireEvent.change(min, { target: { value: '12' } });
    expect(display()!.channels[0]).toMatchObject({ min: 12, max: 255 });
    const gamma = within(p).getByLabelText(/^Gamma/) as HTMLInputElement;
    fireEvent.change(gamma, { target: { value: '100' } });
    expect(display()!.channels[0].gamma).toBe(2);
    fireEvent.doubleClick(gamma);
    expect(display()!.channels[0].gamma).toBe(1);
  });
});
