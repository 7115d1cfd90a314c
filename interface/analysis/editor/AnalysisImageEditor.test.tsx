import '../../app/storeForTests.testkit';
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ImageCanvasProps } from '../../images/canvas';
import type { Analysis, AnalysisImage, Detection } from '../../projects/types';
import { markClipboard } from '../../images/canvas';
import { normalizeProject } from '../../projects/record';
import { useAppStore } from '../../ground/store';
import { MenuBar } from '../../menu/MenuBar';
import { batchAnalysis, batchImage, detection, openBatch } from '../batch.testkit';
import { AnalysisImageEditor } from './AnalysisImageEditor';
import { NEW_LABEL_REFUSED } from './useEditorScreen';

// The canvas needs layout and pointers (Chromium covers it); here it hands its properties to the test.
let canvas: ImageCanvasProps;
vi.mock('../../images/canvas', async (original) => ({
  ...(await original<typeof import('../../images/canvas')>()),
  ImageCanvas: (p: ImageCanvasProps) => {
    canvas = p;
    return (
      <div data-testid="canvas">
        {p.pending && p.renderPending?.({ left: 300, top: 200, width: 40, height: 40 }, { width: 800, height: 600 })}
        {p.children}
        {p.fullscreen && <div data-testid="hud">{p.fullscreenHud}</div>}
      </div>
    );
  },
}));
vi.mock('../../images/useImageUrl', () => ({ useImageUrl: () => null }));

const det = (id: string, over: Partial<Detection> = {}) => detection(id, { confidence: 0.9, ...over });
const photo = (id: string, status: AnalysisImage['status'], detections: Detection[] = []) => batchImage(id, status, detections);

const toasts: { text: string; kind?: string }[] = [];
const navigated: string[] = [];

function mount(over: Partial<Analysis> = {}, shown = 0) {
  const images = [
    photo('img_1', 'done', [det('d_1'), det('d_2', { labelId: 'l_muerta' })]),
    photo('img_p', 'pending'),
    { ...photo('img_2', 'error'), error: 'La IA tardó demasiado.' },
  ];
  openBatch(useAppStore, batchAnalysis(images, over), { toast: (text: string, kind?: string) => void toasts.push({ text, kind }) });
  const Host = () => {
    const a = useAppStore((s) => s.project!.analyses[0]);
    return <AnalysisImageEditor analysis={a} image={a.images[shown]} onBack={() => undefined} onNavigate={(id) => navigated.push(id)} />;
  };
  // The keys of the published actions (P, N, M, Delete) are answered by the menu bar.
  return render(
    <>
      <MenuBar />
      <Host />
    </>,
  );
}

const stored = () => useAppStore.getState().project!.analyses[0];
const key = (k: string, mods: Partial<KeyboardEventInit> = {}) => act(() => void fireEvent.keyDown(window, { key: k, ...mods }));

beforeEach(() => {
  toasts.length = 0;
  navigated.length = 0;
});
afterEach(() => {
  cleanup();
  useAppStore.setState({ project: null });
});

describe('analysis image editor', () => {
  it('edits with keys through the audited path: tools, relabel, delete, undo, and the corrections line', () => {
    mount();
    expect(screen.getByText('Sin correcciones')).toBeTruthy();
    key('r');
    expect(canvas.tool).toBe('rect');
    key('v');
    act(() => canvas.onSelect!('d_1'));
    key('2');
    expect(stored().images[0].detections[0]).toMatchObject({ labelId: 'l_muerta', aiLabelId: 'l_viva' });
    expect(screen.getByText('1 corrección a mano')).toBeTruthy();
    key('Delete');
    expect(stored().images[0].detections[0].deleted).toBe(true);
    expect(screen.getByText('Restaurar 1 borrada')).toBeTruthy();
    key('z', { ctrlKey: true });
    key('z', { ctrlKey: true });
    expect(stored().images[0].detections[0]).toEqual(det('d_1'));
    expect(screen.getByText('Sin correcciones')).toBeTruthy();
    expect(stored().audit!.map((e) => e.action)).toEqual(['relabel', 'delete', 'undo', 'undo']);
    // Nothing selected: a digit chooses the label for new marks.
    key('2');
    expect(screen.getByTitle('Etiqueta activa').textContent).toContain('Muerta');
    key('ArrowRight');
    expect(navigated).toEqual(['img_2']);
  });

  it('a drawn shape waits for its label; a new name is refused and the shape stays', () => {
    mount();
    act(() => canvas.onCreate!({ x: 0.5, y: 0.5, w: 0.1, h: 0.1 }, 'rect'));
    const field = screen.getByLabelText('Nombre de la etiqueta');
    fireEvent.change(field, { target: { value: 'Apoptótica' } });
    key('Enter');
    expect(toasts.at(-1)).toEqual({ text: NEW_LABEL_REFUSED, kind: 'error' });
    expect(canvas.pending).toBeTruthy();
    fireEvent.change(field, { target: { value: 'MUERTA' } });
    key('Enter');
    expect(canvas.pending).toBeNull();
    expect(stored().images[0].detections[2]).toMatchObject({ source: 'manual', shape: 'rect', labelId: 'l_muerta' });
    // A new drawing settles a waiting shape with the active label, now Muerta.
    act(() => canvas.onCreate!({ x: 0.7, y: 0.7, w: 0.1, h: 0.1 }, 'ellipse'));
    act(() => canvas.onDrawStart!());
    expect(stored().images[0].detections[3]).toMatchObject({ shape: 'ellipse', labelId: 'l_muerta' });
    expect(stored().audit!.map((e) => e.action)).toEqual(['add', 'add']);
  });

  it('a locked analysis opens, steps and copies, but edits nothing', () => {
    mount({ locked: { at: Date.UTC(2026, 0, 5, 12), by: 'jefa@lab.org' } });
    expect(screen.getByText(/Solo lectura\./).textContent).toMatch(/^Análisis bloqueado por jefa@lab\.org el /);
    expect(canvas.tool).toBe('view');
    for (const b of screen.getAllByTitle('Análisis bloqueado: solo lectura')) expect(b).toHaveProperty('disabled', true);
    expect(screen.getByTitle(/^Análisis bloqueado: el contador rápido/)).toHaveProperty('disabled', true);
    act(() => canvas.onSelect!('d_1'));
    for (const [k, mods] of [
      ['2', {}],
      ['Delete', {}],
      ['v', { ctrlKey: true }],
      ['z', { ctrlKey: true }],
      ['p', {}],
    ] as const)
      key(k, mods);
    act(() => canvas.onCommit?.('d_1', { x: 0.5, y: 0.5, w: 0.05, h: 0.05 }));
    expect(stored().images[0].detections).toEqual([det('d_1'), det('d_2', { labelId: 'l_muerta' })]);
    expect(stored().audit ?? []).toEqual([]);
    key('c', { ctrlKey: true });
    expect(toasts.at(-1)).toEqual({ text: 'Se copió 1 marca', kind: 'ok' });
    key('ArrowRight');
    expect(navigated).toEqual(['img_2']);
    expect(screen.getByText(/análisis bloqueado \(solo lectura\)/)).toBeTruthy();
  });

  it('a photo the run could not analyse says why and offers to retry it', () => {
    const run = vi.fn(async () => undefined);
    mount({}, 2);
    useAppStore.setState({ runAnalysis: run });
    expect(screen.getByRole('alert').textContent).toBe(
      'Esta imagen no se pudo analizar. La IA tardó demasiado. Reintentala o marcá las células a mano.Reintentar esta imagen',
    );
    fireEvent.click(screen.getByRole('button', { name: 'Reintentar esta imagen' }));
    expect(run).toHaveBeenCalledWith('a_1', { retryImageId: 'img_2' });
    key('ArrowLeft');
    expect(navigated).toEqual(['img_1']);
  });

  it('a stored record with remarks on detections opens; they are not shown, copied or asked for', () => {
    mount();
    // As read from disk: a remark on a detection and its audit entry, which nothing offers any more.
    const raw = JSON.parse(JSON.stringify(useAppStore.getState().project));
    raw.analyses[0].images[0].detections[0].note = 'núcleo doble';
    raw.analyses[0].audit = [{ action: 'comment', at: 1, user: 'ana@lab.org', imageId: 'img_1', detectionId: 'd_1', to: 'núcleo doble' }];
    act(() => useAppStore.setState({ project: normalizeProject(raw) }));
    expect(canvas.shapes![0]).not.toHaveProperty('noteDot');
    act(() => canvas.onSelect!('d_1'));
    expect(screen.queryByText('Comentario de la detección')).toBeNull();
    key('c', { ctrlKey: true });
    expect(markClipboard.marks).toHaveLength(1);
    expect(markClipboard.marks[0]).not.toHaveProperty('note');
    act(() => canvas.onCreate!({ x: 0.5, y: 0.5, w: 0.1, h: 0.1 }, 'rect'));
    expect(screen.getByLabelText('Nombre de la etiqueta')).toBeTruthy();
    expect(screen.queryByTitle('Agregar un comentario a esta marca')).toBeNull();
  });

  it('reference mode turns pasting off; the chamber box without a grid shows its key', () => {
    mount();
    const paste = () => useAppStore.getState().screenActions['edit.paste']![0].enabled;
    expect(paste()).toBe(true);
    key('m');
    expect(paste()).toBe(false);
    key('n');
    const box = screen.getByLabelText('Cámara de Neubauer');
    expect(box.textContent).toContain('Esta imagen no tiene cuadrícula.');
    expect(within(box).getByText('N', { selector: 'kbd' })).toBeTruthy();
  });

  it("reference mode keeps the editor's tools, counts only the hand marks, and M leaves it from the completion box", () => {
    localStorage.clear();
    mount({ locked: { at: 1, by: 'jefa@lab.org' } });
    key('m');
    const button = screen.getByTitle('Conteo de referencia: marcá a mano todas las células sin ver la IA, para medir su precisión (M)');
    expect(button.getAttribute('aria-pressed')).toBe('true');
    expect(screen.getByRole('toolbar', { name: 'Herramientas del editor' })).toBeTruthy();
    expect(canvas.shapes).toEqual([]);
    expect(canvas.tool).toBe('select');
    expect(screen.getByTitle(/^Contador rápido: elegís hasta 4 estados/)).toHaveProperty('disabled', false);

    // The quick counter's setup, keys and panel, each click a reference mark, never a detection.
    key('p');
    fireEvent.click(within(screen.getByRole('dialog', { name: 'Contador rápido' })).getByRole('button', { name: 'Empezar a contar' }));
    expect(canvas.tool).toBe('point');
    act(() => void canvas.onPoint!({ x: 0.5, y: 0.5, w: 0.02, h: 0.02 }));
    key('2');
    act(() => void canvas.onPoint!({ x: 0.7, y: 0.5, w: 0.02, h: 0.02 }));
    act(() => void canvas.onPoint!({ x: 0.3, y: 0.5, w: 0.02, h: 0.02 }));
    expect(stored().images[0].reference!.marks.map((m) => m.labelId)).toEqual(['l_viva', 'l_muerta', 'l_muerta']);
    expect(stored().images[0].detections).toEqual([det('d_1'), det('d_2', { labelId: 'l_muerta' })]);
    const counts = () => [...screen.getByTestId('hud').querySelectorAll('.qc-row')].map((b) => b.textContent);
    expect(screen.getByTestId('hud').textContent).toContain('Contador rápido3');
    expect(counts()).toEqual(['Viva11', 'Muerta22']);

    // Full screen without the counter: the count panel is the reference count's, not the AI's.
    key('Escape');
    act(() => canvas.onFullscreenChange!(true));
    expect(screen.getByTestId('hud').textContent).toContain('Conteo de referencia3');
    expect(counts()).toEqual(['Viva11', 'Muerta22']);
    act(() => canvas.onFullscreenChange!(false));

    key('n');
    expect(screen.getByText('Esta imagen no tiene cuadrícula y el análisis está bloqueado.')).toBeTruthy();

    // Ticking the completion box leaves the focus on it; M still leaves the mode.
    const box = screen.getByRole('checkbox', { name: /Marqué todas las células de esta imagen/ });
    box.focus();
    fireEvent.click(box);
    expect(stored().images[0].reference!.complete).toBe(true);
    act(() => void fireEvent.keyDown(box, { key: 'm' }));
    expect(button.getAttribute('aria-pressed')).toBe('false');
    expect(canvas.shapes).toHaveLength(2);
  });
});
