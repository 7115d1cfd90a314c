import '../../app/storeForTests.testkit';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { Analysis, Detection, Label, Project } from '../../projects/types';
import { useAppStore } from '../../ground/store';
import { testProject } from '../../projects/testProject.testkit';
import { AnalysisTab } from './AnalysisTab';

vi.mock('../../images/useImageUrl', () => ({ useImageUrl: () => null }));

const LABELS: Label[] = [{ id: 'l_viva', name: 'Viva', color: '#22d3ee', description: '' }];
const det = (id: string, confidence: number): Detection => ({
  id,
  shape: 'ellipse',
  x: 0.1,
  y: 0.1,
  w: 0.05,
  h: 0.05,
  labelId: 'l_viva',
  source: 'ai',
  confidence,
});

function mount() {
  const analysis: Analysis = {
    id: 'a_q',
    name: 'Lote',
    createdAt: 0,
    status: 'done',
    labelsSnapshot: LABELS,
    images: [
      { id: 'img_1', name: 'uno.png', width: 1000, height: 800, status: 'done', detections: [det('d_1', 0.2), det('d_2', 0.3), det('d_3', 0.5)] },
    ],
  };
  useAppStore.setState({
    project: testProject({ labels: LABELS, analyses: [analysis] }),
    user: { email: 'ana@lab.org', name: 'Ana' } as never,
    updateProject: (t: (p: Project) => Project) => useAppStore.setState((s) => ({ project: t(s.project!) })),
  });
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
});
