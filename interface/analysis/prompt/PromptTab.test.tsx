import '../../app/storeForTests.testkit';
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { DetectionIO } from '../../detection/context';
import type { Project } from '../../projects/types';
import { CodedError } from '../../providers/codedError';
import type { ModelAnswer, RequestOptions } from '../../providers/types';
import { useAppStore } from '../../ground/store';
import { testProject } from '../../projects/testProject.testkit';
import { cells, LABELS } from '../runner/testRig.testkit';
import { PromptTab } from './PromptTab';

vi.mock('../../images/canvas', async (original) => ({
  ...(await original<typeof import('../../images/canvas')>()),
  ImageCanvas: (p: { children?: unknown; shapes?: unknown[] }) => (
    <div data-testid="canvas" data-shapes={p.shapes?.length ?? 0}>
      {p.children as never}
    </div>
  ),
}));
vi.mock('../../images/useImageUrl', () => ({ useImageUrl: () => null }));

const calls: { answer: (text: string) => void; fail: (e: unknown) => void }[] = [];
const toasts: string[] = [];

beforeEach(() => {
  calls.length = 0;
  toasts.length = 0;
  const io: DetectionIO = {
    callModel: (_p, model, _parts, options: RequestOptions = {}) =>
      new Promise<ModelAnswer>((resolve, reject) =>
        calls.push({
          answer: (text) => {
            const usage = { calls: 1, inputTokens: 100000, outputTokens: 10000 };
            options.onUsage?.(usage, { model });
            resolve({ text, usage, model });
          },
          fail: reject,
        }),
      ),
    picture: async () => ({ mime: 'image/jpeg', base64: 'x' }),
    crop: async () => ({ mime: 'image/jpeg', base64: 'c' }),
    numbered: async () => ({ mime: 'image/jpeg', base64: 'n' }),
    segment: async () => ({ width: 1, height: 1, cells: [] }),
    release: () => undefined,
  };
  useAppStore.setState({
    detectionIO: () => io,
    online: true,
    promptTestSpentUsd: {},
    project: testProject({
      labels: LABELS,
      analyses: [
        {
          id: 'a_1',
          name: 'Lote',
          createdAt: 0,
          status: 'done',
          images: [{ id: 'img_a', name: 'a.png', width: 800, height: 600, status: 'done', detections: [] }],
        },
      ],
    }),
    updateProject: (t: (p: Project) => Project) => useAppStore.setState((s) => ({ project: t(s.project!) })),
    toast: (text: string) => void toasts.push(text),
  });
});

afterEach(() => {
  cleanup();
  useAppStore.setState({ project: null });
});

const flush = () =>
  act(async () => {
    for (let i = 0; i < 20; i++) await Promise.resolve();
  });
const ctrlEnter = (target: Element | Window = window) => act(() => void fireEvent.keyDown(target, { key: 'Enter', ctrlKey: true, bubbles: true }));

describe('prompt tab', () => {
  it('saves a version from the dialog, where Ctrl+Enter starts no test, and shows it as the current one', async () => {
    render(<PromptTab />);
    expect(screen.getByText('Sin versión guardada')).toBeTruthy();
    const save = screen.getByRole('button', { name: 'Guardar versión' });
    expect(save).toHaveProperty('disabled', true);
    fireEvent.change(screen.getByLabelText('De qué se trata'), { target: { value: 'Linfocitos.' } });
    expect(screen.getByText(/^Todavía no guardaste versiones/)).toBeTruthy();
    fireEvent.click(save);
    const dialog = screen.getByRole('dialog');
    const name = within(dialog).getByLabelText('Nombre') as HTMLInputElement;
    expect(name.value).toBe('v1');
    ctrlEnter(name);
    await flush();
    expect(calls).toHaveLength(0);
    fireEvent.keyDown(name, { key: 'Enter' });
    expect(toasts).toEqual(['Versión «v1» guardada']);
    expect(screen.getByText('Versión «v1»')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Guardar versión' }).getAttribute('title')).toBe('No hay cambios desde la última versión');
    // A draft typed over it is replaced only after a confirmation.
    fireEvent.change(screen.getByLabelText('De qué se trata'), { target: { value: 'Linfocitos y monocitos.' } });
    expect(screen.getByText('Sin versión guardada')).toBeTruthy();
    expect(screen.getByText('Borrador actual').nextElementSibling!.textContent).toBe('sin guardar');
    fireEvent.click(screen.getByRole('button', { name: 'Restaurar' }));
    fireEvent.click(within(screen.getByRole('dialog')).getByRole('button', { name: 'Restaurar' }));
    expect(useAppStore.getState().project!.prompt.about).toBe('Linfocitos.');
    expect(toasts.at(-1)).toBe('Se restauró «v1»');
  });

  it('a label description edited after saving shows the prompt as changed; restoring the version brings the description back', () => {
    render(<PromptTab />);
    fireEvent.change(screen.getByLabelText('De qué se trata'), { target: { value: 'Linfocitos.' } });
    fireEvent.click(screen.getByRole('button', { name: 'Guardar versión' }));
    fireEvent.keyDown(within(screen.getByRole('dialog')).getByLabelText('Nombre'), { key: 'Enter' });
    expect(screen.getByText('Versión «v1»')).toBeTruthy();
    const before = useAppStore.getState().project!.labels[0].description;
    act(() =>
      useAppStore.setState((s) => ({
        project: { ...s.project!, labels: s.project!.labels.map((l, i) => (i === 0 ? { ...l, description: 'Núcleo grande.' } : l)) },
      })),
    );
    expect(screen.getByText('Sin versión guardada')).toBeTruthy();
    expect(screen.getByText('Borrador actual').nextElementSibling!.textContent).toBe('sin guardar');
    fireEvent.click(screen.getByRole('button', { name: 'Restaurar' }));
    fireEvent.click(within(screen.getByRole('dialog')).getByRole('button', { name: 'Restaurar' }));
    expect(useAppStore.getState().project!.labels[0].description).toBe(before);
    expect(screen.getByText('Versión «v1»')).toBeTruthy();
  });

  it('a version restored after a label was added is not claimed: the toast says which labels keep it apart', () => {
    render(<PromptTab />);
    fireEvent.change(screen.getByLabelText('De qué se trata'), { target: { value: 'Linfocitos.' } });
    fireEvent.click(screen.getByRole('button', { name: 'Guardar versión' }));
    fireEvent.keyDown(within(screen.getByRole('dialog')).getByLabelText('Nombre'), { key: 'Enter' });
    act(() =>
      useAppStore.setState((s) => ({
        project: { ...s.project!, labels: [...s.project!.labels, { id: 'l_nueva', name: 'Monocito', color: '#f59e0b', description: '' }] },
      })),
    );
    fireEvent.change(screen.getByLabelText('De qué se trata'), { target: { value: 'Linfocitos y monocitos.' } });
    fireEvent.click(screen.getByRole('button', { name: 'Restaurar' }));
    fireEvent.click(within(screen.getByRole('dialog')).getByRole('button', { name: 'Restaurar' }));
    expect(useAppStore.getState().project!.prompt.about).toBe('Linfocitos.');
    // What a run would read is not v1: the header, the panel and the toast say so alike.
    expect(screen.getByText('Sin versión guardada')).toBeTruthy();
    expect(screen.getByText('Borrador actual').nextElementSibling!.textContent).toBe('sin guardar');
    expect(screen.getByRole('button', { name: 'Guardar versión' })).toHaveProperty('disabled', false);
    expect(toasts.at(-1)).toBe(
      'Se restauraron los textos de «v1», pero las etiquetas cambiaron desde esa versión (nuevas: «Monocito»). ' +
        'Guardá una versión nueva para registrar el prompt con las etiquetas actuales.',
    );
  });

  // The criteria are a text in the project file; a hand edit or a damaged file may leave it unreadable.
  it.each([
    { name: 'not JSON', criteria: '[["Célula", "Núcleo', description: '', told: 'pero no las descripciones de las etiquetas' },
    { name: 'not a list', criteria: '{"Célula": "Núcleo redondo."}', description: '', told: 'pero no las descripciones de las etiquetas' },
    {
      name: 'a list with one pair unreadable',
      criteria: '[["Célula", "Núcleo redondo."], ["Otra", 3]]',
      description: 'Núcleo redondo.',
      told: 'pero solo parte de las descripciones de las etiquetas',
    },
  ])('a version whose label criteria are $name: Restaurar brings back what it can and says what not', ({ criteria, description, told }) => {
    act(() =>
      useAppStore.setState((s) => ({
        project: {
          ...s.project!,
          prompt: {
            about: 'Borrador.',
            rules: '',
            versions: [{ id: 'v_1', name: 'v1', createdAt: 1, about: 'Linfocitos.', rules: 'Reglas.', criteria }],
          },
        },
      })),
    );
    render(<PromptTab />);
    fireEvent.click(screen.getByRole('button', { name: 'Restaurar' }));
    fireEvent.click(within(screen.getByRole('dialog')).getByRole('button', { name: 'Restaurar' }));
    const project = useAppStore.getState().project!;
    expect(project.prompt).toMatchObject({ about: 'Linfocitos.', rules: 'Reglas.' });
    expect(project.labels[0].description).toBe(description);
    expect(toasts.at(-1)).toBe(
      `Se restauraron los textos de «v1», ${told}: las que guardó esa versión están dañadas en el archivo del proyecto. ` +
        'Revisá las descripciones en Entrenamiento y guardá una versión nueva.',
    );
    // The prompt is not claimed as v1: what the AI would read cannot be told to be that version.
    expect(screen.getByText('Sin versión guardada')).toBeTruthy();
  });

  it('Ctrl+Enter in a prompt field runs the test; the result, its money and the running total show', async () => {
    render(<PromptTab />);
    ctrlEnter(screen.getByLabelText('Lógica y reglas'));
    await flush();
    expect(screen.getByRole('button', { name: /Probando…/ })).toBeTruthy();
    expect(calls).toHaveLength(1);
    calls[0].answer(cells(4));
    await flush();
    expect(document.querySelector('[data-test-count]')!.textContent).toBe('4 detecciones');
    expect(document.querySelector('[data-test-usage]')!.textContent).toMatch(/100\.000 tokens entrada · 10\.000 salida · US\$\s0,23$/);
    expect(document.querySelector('[data-test-spent]')!.textContent).toMatch(/Gastado en pruebas de este proyecto en esta sesión: US\$\s0,23/);
    expect(screen.getByRole('option', { name: 'a.png · probada' })).toBeTruthy();
    expect(screen.getByRole('button', { name: /Volver a probar/ })).toBeTruthy();
  });

  it('a refused key is explained with a way to the settings; no labels disables the test', async () => {
    render(<PromptTab />);
    fireEvent.click(screen.getByRole('button', { name: /^Probar/ }));
    await flush();
    calls[0].fail(new CodedError('NO_KEY', 'Falta la clave'));
    await flush();
    expect(screen.getByRole('alert').textContent).toBe(
      'Falta la API key. Cargá la clave de Google Gemini en Configuración para usar la IA.Configuración',
    );
    cleanup();
    useAppStore.setState((s) => ({ project: { ...s.project!, labels: [] } }));
    render(<PromptTab />);
    const probar = screen.getByRole('button', { name: /^Probar/ });
    expect(probar).toHaveProperty('disabled', true);
    expect(probar.getAttribute('title')).toBe('Primero creá etiquetas en Entrenamiento');
    expect(screen.getByText(/^No hay etiquetas todavía/)).toBeTruthy();
  });
});
