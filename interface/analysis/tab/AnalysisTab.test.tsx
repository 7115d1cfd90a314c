import '../../app/storeForTests.testkit';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { useAppStore } from '../../ground/store';
import { batchAnalysis, batchImage, detection, LABELS, openBatch } from '../batch.testkit';
import { AnalysisTab } from './AnalysisTab';

vi.mock('../../images/useImageUrl', () => ({ useImageUrl: () => null }));

const det = (id: string, confidence: number) => detection(id, { confidence });

function mount() {
  const images = [batchImage('img_1', 'done', [det('d_1', 0.2), det('d_2', 0.3), det('d_3', 0.5)])];
  openBatch(useAppStore, batchAnalysis(images, { id: 'a_q', labelsSnapshot: [LABELS[0]] }));
  render(<AnalysisTab />);
}

afterEach(() => {
  cleanup();
  useAppStore.setState({ project: null, reviewSessions: {} });
});

describe('analysis tab', () => {
  it('opens the review queue afresh each time: default filters and an empty decision log', () => {
    mount();
    fireEvent.click(screen.getByRole('button', { name: /Cola por confianza/ }));
    const slider = screen.getByLabelText('Umbral de confianza') as HTMLInputElement;
    const threshold = slider.value;
    fireEvent.change(slider, { target: { value: '0.35' } });
    act(() => void fireEvent.keyDown(window, { key: 'a' }));
    expect(document.querySelector('[data-tally]')!.textContent).toMatch(/^1 aceptada/);
    fireEvent.click(screen.getAllByRole('button', { name: /Volver al lote/ })[0]);

    fireEvent.click(screen.getByRole('button', { name: /Cola por confianza/ }));
    expect((screen.getByLabelText('Umbral de confianza') as HTMLInputElement).value).toBe(threshold);
    expect(document.querySelector('[data-tally]')!.textContent).toMatch(/^0 aceptadas/);
    expect(document.querySelector('[data-position]')!.textContent).toBe('1 de 2 en la cola');
  });

  it('the delete confirmation agrees with a batch of one image, and the review tally with one decision', () => {
    mount();
    fireEvent.click(screen.getByRole('button', { name: 'Acciones' }));
    fireEvent.click(screen.getByRole('menuitem', { name: 'Eliminar' }));
    expect(screen.getByText(/Se borra su imagen/).textContent).toMatch(/^Se borra su imagen y todos sus resultados\./);
    fireEvent.click(screen.getByRole('button', { name: 'Cancelar' }));
    fireEvent.click(screen.getByRole('button', { name: /Cola por confianza/ }));
    act(() => void fireEvent.keyDown(window, { key: 'x' }));
    expect(document.querySelector('[data-tally]')!.textContent).toBe('0 aceptadas1 rechazada0 reetiquetadas');
  });

  // The batch became a plate (an import named its images after wells) while the grid was on display.
  it.each([
    { name: 'the queue', leave: () => undefined },
    {
      name: 'an image opened from the queue',
      leave: () => {
        act(() => void fireEvent.keyDown(window, { key: 'o' }));
        expect(screen.getByRole('toolbar', { name: 'Herramientas del editor' })).toBeTruthy();
      },
    },
  ])('back from $name, the batch shows the view that was on display before the queue', ({ leave }) => {
    mount();
    const pressed = () => screen.getByRole('group', { name: 'Vista del lote' }).querySelector('[aria-pressed="true"]')!.textContent;
    expect(pressed()).toBe('Cuadrícula');
    act(() => useAppStore.getState().updateProject((p) => ({ ...p, analyses: p.analyses.map((a) => ({ ...a, plate: { format: 96 as const } })) })));
    expect(pressed()).toBe('Cuadrícula');
    fireEvent.click(screen.getByRole('button', { name: /Cola por confianza/ }));
    leave();
    fireEvent.click(screen.getAllByRole('button', { name: /Volver al lote/ })[0]);
    expect(pressed()).toBe('Cuadrícula');
  });
});
