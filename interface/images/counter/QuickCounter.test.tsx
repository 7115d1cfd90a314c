import '../../app/storeForTests.testkit';
import { act, fireEvent, render, renderHook, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { Label } from '../../projects/types';
import { QuickCountHud } from './QuickCountHud';
import { quickCountKey } from './quickCountModel';
import { QuickCountSetup } from './QuickCountSetup';
import { useQuickCount } from './useQuickCount';

const label = (id: string, name: string, color = '#0f0'): Label => ({ id, name, color, description: '' });
const labels = [label('l_v', 'Viva'), label('l_m', 'Muerta', '#f00'), label('l_x', 'Dudosa', '#00f')];

afterEach(() => localStorage.clear());

describe('QuickCountHud', () => {
  function mount(over: { activeId?: string } = {}) {
    const props = {
      labels,
      config: { labelIds: ['l_v', 'l_m'], size: 10 },
      counts: { l_v: 12, l_m: 3, l_x: 100 },
      activeId: 'l_v',
      onActive: vi.fn(),
      onSize: vi.fn(),
      onExit: vi.fn(),
      onEdit: vi.fn(),
      ...over,
    };
    render(<QuickCountHud {...props} />);
    return props;
  }

  it('shows the configured labels with their keys and the total of the rows', () => {
    mount();
    expect(screen.getByText('15')).toBeTruthy();
    expect(screen.getByTitle('Usar «Viva» (1)').getAttribute('aria-pressed')).toBe('true');
    expect(screen.getByTitle('Usar «Muerta» (2)')).toBeTruthy();
    expect(screen.queryByText('Dudosa')).toBeNull();
    expect(screen.getByText(/1–2 etiqueta · clic derecho borra · \[ \] tamaño \(10 px\)/)).toBeTruthy();
  });

  it('takes its keys before the host and passes the others on', () => {
    const host = vi.fn();
    window.addEventListener('keydown', host);
    const p = mount();
    for (const key of ['2', '3', '9', 'r', 'C', 'v', '[', ']', 'Escape', 'h']) fireEvent.keyDown(document.body, { key });
    window.removeEventListener('keydown', host);
    expect(p.onActive.mock.calls).toEqual([['l_m']]);
    expect(p.onSize.mock.calls).toEqual([[9], [13]]);
    expect(p.onExit).toHaveBeenCalledTimes(1);
    // Only H reached the host: unused digits and tool keys never do.
    expect(host.mock.calls.map(([e]) => (e as KeyboardEvent).key)).toEqual(['h']);
  });

  it('leaves keys to text fields and open dialogs, and Escape to an open popover', () => {
    const p = mount();
    render(<input aria-label="nota" />);
    fireEvent.keyDown(screen.getByLabelText('nota'), { key: '2' });
    const { unmount } = render(<div role="dialog" aria-label="Ajustes de imagen" />);
    fireEvent.keyDown(document.body, { key: 'Escape' });
    fireEvent.keyDown(document.body, { key: '2' });
    expect(p.onActive).toHaveBeenCalledTimes(1);
    unmount();
    render(<div role="dialog" aria-modal="true" />);
    fireEvent.keyDown(document.body, { key: 'Escape' });
    fireEvent.keyDown(document.body, { key: '1' });
    expect(p.onActive).toHaveBeenCalledTimes(1);
    expect(p.onExit).not.toHaveBeenCalled();
  });

  it('picks a row by click and reopens the setup', () => {
    const p = mount();
    fireEvent.click(screen.getByTitle('Usar «Muerta» (2)'));
    fireEvent.click(screen.getByTitle('Cambiar las etiquetas o el tamaño de la marca'));
    fireEvent.click(screen.getByRole('button', { name: /Terminar/ }));
    expect(p.onActive).toHaveBeenCalledWith('l_m');
    expect(p.onEdit).toHaveBeenCalledTimes(1);
    expect(p.onExit).toHaveBeenCalledTimes(1);
  });
});

describe('QuickCountSetup', () => {
  const startButton = () => screen.getByRole('button', { name: 'Empezar a contar' });

  it('refuses a label in two slots and starts from Enter in a slot', () => {
    const onStart = vi.fn();
    render(<QuickCountSetup labels={labels} initial={null} defaultSize={24} onStart={onStart} onClose={() => undefined} />);
    const slot = (n: number) => screen.getByLabelText(`Etiqueta de la tecla ${n}`) as HTMLSelectElement;
    expect(document.activeElement).toBe(slot(1));
    expect([1, 2, 3, 4].map((n) => slot(n).value)).toEqual(['l_v', 'l_m', 'l_x', '']);
    fireEvent.change(slot(3), { target: { value: 'l_v' } });
    expect(screen.getByText('Hay una etiqueta repetida en dos teclas.')).toBeTruthy();
    expect(startButton()).toHaveProperty('disabled', true);
    fireEvent.change(slot(3), { target: { value: '' } });
    fireEvent.change(screen.getByLabelText('Diámetro en píxeles'), { target: { value: '17.6' } });
    fireEvent.keyDown(slot(2), { key: 'Enter' });
    expect(onStart).toHaveBeenCalledWith({ labelIds: ['l_v', 'l_m'], size: 18 });
  });

  it('needs a size of at least 2', () => {
    render(
      <QuickCountSetup
        labels={labels}
        initial={{ labelIds: ['l_m'], size: 30 }}
        defaultSize={24}
        onStart={() => undefined}
        onClose={() => undefined}
      />,
    );
    const field = screen.getByLabelText('Diámetro en píxeles') as HTMLInputElement;
    expect(field.value).toBe('30');
    fireEvent.change(field, { target: { value: '1' } });
    expect(startButton()).toHaveProperty('disabled', true);
    fireEvent.change(field, { target: { value: '' } });
    expect(startButton()).toHaveProperty('disabled', true);
  });

  it('creates a label into the first free slot, or reuses one of the same name', () => {
    const onCreateLabel = vi.fn(() => 'l_new');
    const setup = (list: Label[]) => (
      <QuickCountSetup
        labels={list}
        initial={{ labelIds: ['l_v'], size: 9 }}
        defaultSize={24}
        onStart={() => undefined}
        onClose={() => undefined}
        onCreateLabel={onCreateLabel}
      />
    );
    const { rerender } = render(setup(labels));
    const name = screen.getByLabelText('Etiqueta nueva');
    fireEvent.change(name, { target: { value: 'muerta ' } });
    fireEvent.keyDown(name, { key: 'Enter' });
    expect(onCreateLabel).not.toHaveBeenCalled();
    expect((screen.getByLabelText('Etiqueta de la tecla 2') as HTMLSelectElement).value).toBe('l_m');
    fireEvent.change(name, { target: { value: 'Apoptótica' } });
    fireEvent.click(screen.getByRole('button', { name: 'Agregar' }));
    expect(onCreateLabel).toHaveBeenCalledWith('Apoptótica');
    // The host's new label arrives with its next render.
    rerender(setup([...labels, label('l_new', 'Apoptótica')]));
    expect((screen.getByLabelText('Etiqueta de la tecla 3') as HTMLSelectElement).value).toBe('l_new');
  });

  it('says when there are no labels to count with', () => {
    render(<QuickCountSetup labels={[]} initial={null} defaultSize={24} onStart={() => undefined} onClose={() => undefined} />);
    expect(screen.getByText('Este análisis no tiene etiquetas.')).toBeTruthy();
    expect(startButton()).toHaveProperty('disabled', true);
  });
});

describe('useQuickCount', () => {
  const host = (over = {}) => ({
    projectId: 'p_1',
    scope: 'training' as const,
    labels,
    defaultSize: () => 24,
    onStart: vi.fn(),
    onFinish: vi.fn(),
    ...over,
  });

  it('starts at once from a stored configuration with its remaining labels', () => {
    localStorage.setItem(quickCountKey('p_1', 'training'), JSON.stringify({ labelIds: ['l_gone', 'l_m', 'l_v'], size: 14 }));
    const h = host();
    const { result } = renderHook(() => useQuickCount(h));
    act(() => result.current.toggle());
    expect(result.current.counting).toBe(true);
    expect(result.current.activeId).toBe('l_m');
    expect(result.current.canvas).toEqual({ tool: 'point', pointSize: 14, pointColor: '#f00' });
    expect(h.onStart).toHaveBeenCalledTimes(1);
    act(() => result.current.setSize(16));
    expect(JSON.parse(localStorage.getItem(quickCountKey('p_1', 'training'))!)).toEqual({ labelIds: ['l_m', 'l_v'], size: 16 });
    const marks = { add: vi.fn(), relabel: vi.fn(), remove: vi.fn() };
    const handlers = result.current.pointHandlers(marks);
    handlers.onPoint({ x: 0.1, y: 0.1, w: 0.01, h: 0.01 });
    handlers.onPointHit('m_1');
    handlers.onPointRemove('m_2');
    expect([marks.add.mock.calls[0][1], marks.relabel.mock.calls[0], marks.remove.mock.calls[0]]).toEqual(['l_m', ['m_1', 'l_m'], ['m_2']]);
    act(() => result.current.toggle());
    expect(result.current.counting).toBe(false);
    expect(result.current.canvas).toBeNull();
    expect(h.onFinish).toHaveBeenCalledTimes(1);
  });

  it.each([
    { name: 'nothing stored', stored: null },
    { name: 'every stored label deleted', stored: { labelIds: ['l_gone'], size: 14 } },
    { name: 'a stored size of 0', stored: { labelIds: ['l_v'], size: 0 } },
  ])('opens the setup when $name', ({ stored }) => {
    if (stored) localStorage.setItem(quickCountKey('p_1', 'training'), JSON.stringify(stored));
    const { result } = renderHook(() => useQuickCount(host()));
    act(() => result.current.start());
    expect(result.current.counting).toBe(false);
    expect(result.current.setup).toMatchObject({ defaultSize: stored && stored.size >= 2 ? stored.size : 24 });
    act(() => result.current.setup!.onStart({ labelIds: ['l_x'], size: 20 }));
    expect(result.current.counting).toBe(true);
    expect(result.current.setup).toBeNull();
    expect(JSON.parse(localStorage.getItem(quickCountKey('p_1', 'training'))!)).toEqual({ labelIds: ['l_x'], size: 20 });
  });
});

describe('the setup inside a host', () => {
  it('is the modal "Contador rápido"', () => {
    render(<QuickCountSetup labels={labels} initial={null} defaultSize={24} onStart={() => undefined} onClose={() => undefined} />);
    const dialog = screen.getByRole('dialog', { name: 'Contador rápido' });
    expect(within(dialog).getByText(/Elegí hasta 4 etiquetas/)).toBeTruthy();
  });
});
