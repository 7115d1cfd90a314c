import '../../app/storeForTests.testkit';
import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Analysis, AnalysisImage, Project, TrainingImage } from '../../projects/types';
import { useAppStore } from '../../ground/store';
import { testProject } from '../../projects/testProject.testkit';
import { CalibrationBadge } from './CalibrationBadge';
import { CalibrationDialog } from './CalibrationDialog';

// The measuring canvas needs layout and pointers; Chromium covers it. Here it only has to be there.
vi.mock('../canvas', async (original) => ({
  ...(await original<typeof import('../canvas')>()),
  ImageCanvas: () => <div data-testid="canvas" />,
}));
vi.mock('../useImageUrl', () => ({ useImageUrl: () => null }));

const img = (id: string, over: Partial<TrainingImage> = {}): TrainingImage => ({
  id,
  name: `${id}.png`,
  width: 2000,
  height: 1000,
  marks: [],
  addedAt: 0,
  ...over,
});
const aimg = (id: string): AnalysisImage => ({ id, name: `${id}.png`, width: 2000, height: 1000, status: 'done', detections: [] });

// Stored records may mark a value as read from the picture's file; the mark protects nothing.
const readFromFile = { pixelSizeFromFile: true };

const toasts: { text: string; kind?: string }[] = [];
beforeEach(() => {
  toasts.length = 0;
  useAppStore.setState({
    project: testProject({
      trainingImages: [img('img_a', { pixelSizeUm: 0.3 }), img('img_b', { pixelSizeUm: 0.5, ...readFromFile }), img('img_c')],
      analyses: [{ id: 'a_1', name: 'Lote 1', createdAt: 0, status: 'done', images: [aimg('img_l')], locked: { at: 1, by: 'ana' } } as Analysis],
    }),
    updateProject: (t: (p: Project) => Project) => useAppStore.setState((s) => ({ project: t(s.project!) })),
    toast: (text: string, kind?: string) => void toasts.push({ text, kind }),
  });
});
afterEach(() => {
  cleanup();
  useAppStore.setState({ project: null });
});

const project = () => useAppStore.getState().project!;
const training = { kind: 'training' } as const;

describe('CalibrationDialog', () => {
  it('saves the project value only when the text parses, and says why it does not', () => {
    render(<CalibrationDialog scope={training} onClose={() => undefined} />);
    const field = screen.getByLabelText('µm por píxel del proyecto');
    const save = within(field.parentElement!).getByRole('button', { name: 'Guardar' });
    for (const bad of ['0', '-1', 'abc', '1.234,5']) {
      fireEvent.change(field, { target: { value: bad } });
      expect(save).toHaveProperty('disabled', true);
    }
    expect(screen.getByRole('alert').textContent).toMatch(/separador de miles/);
    fireEvent.change(field, { target: { value: '0,325' } });
    fireEvent.click(save);
    expect(project().pixelSizeUm).toBe(0.325);
    expect(toasts.at(-1)).toEqual({ text: 'Calibración del proyecto: 0,325 µm/px', kind: 'ok' });
    fireEvent.click(within(field.parentElement!).getByRole('button', { name: 'Quitar' }));
    expect(project()).not.toHaveProperty('pixelSizeUm');
    expect(toasts.at(-1)?.text).toBe('Se quitó la calibración del proyecto');
  });

  it('shows the image now, its field and clearing back to the project value', () => {
    useAppStore.setState({ project: { ...project(), pixelSizeUm: 2 } });
    render(<CalibrationDialog image={{ id: 'img_b' }} scope={training} onClose={() => undefined} />);
    expect(screen.getByText(/^Ahora:/).textContent).toBe('Ahora: 0,5 µm/px (propia de la imagen) · 2000×1000 px · campo 1,00×0,50 mm');
    const field = screen.getByLabelText('µm por píxel de la imagen') as HTMLInputElement;
    expect(field.value).toBe('0,5');
    expect(field.placeholder).toBe('2');
    fireEvent.click(screen.getByTitle('Volver a usar la calibración del proyecto'));
    expect(project().trainingImages[1]).not.toHaveProperty('pixelSizeUm');
    expect(toasts.at(-1)?.text).toBe('img_b.png usa la calibración del proyecto');
    expect(screen.getByText(/^Ahora:/).textContent).toBe('Ahora: 2 µm/px (del proyecto) · 2000×1000 px · campo 4,00×2,00 mm');
    expect(screen.getByTestId('canvas')).toBeTruthy();
  });

  it('without an image applies the project field to every image of the scope, values read from files too', () => {
    render(<CalibrationDialog scope={training} onClose={() => undefined} />);
    expect(screen.getByText('Abrí una imagen para medir la calibración sobre ella.')).toBeTruthy();
    expect(screen.queryByRole('button', { name: /^Aplicar/ })).toBeNull();
    fireEvent.change(screen.getByLabelText('µm por píxel del proyecto'), { target: { value: '0,25' } });
    fireEvent.click(screen.getByRole('button', { name: 'Aplicar 0,25 µm/px a las 3 imágenes' }));
    expect(project().trainingImages.map((i) => i.pixelSizeUm)).toEqual([0.25, 0.25, 0.25]);
    expect(toasts.at(-1)?.text).toBe('Calibración aplicada a 3 imágenes: 0,25 µm/px');
    expect(screen.queryByRole('checkbox')).toBeNull();
  });

  it('refuses to change the images of a locked analysis and says so', () => {
    render(<CalibrationDialog image={{ id: 'img_l' }} scope={{ kind: 'analysis', analysisId: 'a_1' }} onClose={() => undefined} />);
    const message = 'El análisis «Lote 1» está bloqueado: la calibración de sus imágenes no se puede cambiar.';
    expect(screen.getByText(message)).toBeTruthy();
    const field = screen.getByLabelText('µm por píxel de la imagen') as HTMLInputElement;
    expect(field.disabled).toBe(true);
    expect(screen.getByRole('button', { name: 'Aplicar a esta imagen' })).toHaveProperty('disabled', true);
    // The project default stays editable.
    expect((screen.getByLabelText('µm por píxel del proyecto') as HTMLInputElement).disabled).toBe(false);
  });
});

describe('CalibrationBadge', () => {
  it('shows the value in effect and opens the dialog', () => {
    render(<CalibrationBadge image={{ id: 'img_b' }} scope={training} />);
    const badge = screen.getByTitle('Calibración: 0,5 µm/px (de la imagen)');
    expect(badge.textContent).toBe('0,5 µm/px');
    fireEvent.click(badge);
    expect(screen.getByRole('dialog', { name: 'Calibración' })).toBeTruthy();
  });

  it('reads "Sin calibrar" without a value', () => {
    render(<CalibrationBadge image={{ id: 'img_c' }} scope={training} />);
    expect(screen.getByTitle('Sin calibrar: cargá µm por píxel para medir tamaños').textContent).toBe('Sin calibrar');
  });
});
