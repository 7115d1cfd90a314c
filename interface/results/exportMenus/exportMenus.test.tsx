import '../../app/storeForTests.testkit';
import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useAppStore } from '../../ground/store';
import { fixtureProject } from '../export/exportFixtures.testkit';
import { summarizeAnalysis } from '../summary/summary';
import { ExportMenu } from './ExportMenu';
import { TrainingExportButton } from './TrainingExportButton';

const calls = vi.hoisted(() => ({
  report: vi.fn(),
  annotations: vi.fn(),
}));
vi.mock('../export/report', () => ({ exportReport: calls.report }));
vi.mock('../export/annotations', () => ({ exportAnnotations: calls.annotations }));

function deferred<T>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

const toasts = () => useAppStore.getState().toasts.map((t) => `${t.kind}: ${t.text}`);

beforeEach(() => {
  calls.report.mockReset();
  calls.annotations.mockReset();
  useAppStore.setState({ toasts: [] });
});
afterEach(() => useAppStore.setState({ toasts: [] }));

function renderMenu(images = 3) {
  const project = fixtureProject({ images });
  const summary = summarizeAnalysis(project.analyses[0], project.labels);
  render(<ExportMenu project={project} summary={summary} />);
  return { project, summary };
}

async function choose(button: string, item: RegExp) {
  fireEvent.click(screen.getByRole('button', { name: button }));
  fireEvent.click(screen.getByRole('menuitem', { name: item }));
  await act(async () => {});
}

describe('ExportMenu', () => {
  it('lists the four groups with their items and hints', () => {
    renderMenu();
    fireEvent.click(screen.getByRole('button', { name: 'Exportar' }));
    const groups = screen.getAllByRole('group');
    expect(groups.map((g) => g.getAttribute('aria-label'))).toEqual(['Datos', 'Anotaciones', 'Figuras', 'Informe']);
    expect(
      within(groups[1])
        .getAllByRole('menuitem')
        .map((i) => i.textContent),
    ).toEqual(['GeoJSONPara QuPath', 'ROIPara ImageJ / Fiji (ROI Manager)', 'COCOPara entrenar modelos propios']);
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(screen.queryByRole('menu')).toBeNull();
  });

  it('shows progress while a report is built, then the saved toast; the button is disabled meanwhile', async () => {
    const { project, summary } = renderMenu();
    const run = deferred<boolean>();
    let report: (d: number, t: number) => void = () => {};
    calls.report.mockImplementation((_k, _p, _s, options) => {
      report = options.onProgress;
      return run.promise;
    });
    await choose('Exportar', /^Excel/);
    expect(calls.report).toHaveBeenCalledWith('xlsx', project, summary, expect.objectContaining({ prices: {} }));
    act(() => report(1, 3));
    const button = screen.getByRole('button', { name: 'Exportando 1 / 3' });
    expect(button).toHaveProperty('disabled', true);
    await act(async () => run.resolve(true));
    expect(screen.getByRole('button', { name: 'Exportar' })).toHaveProperty('disabled', false);
    expect(toasts()).toEqual(['ok: Datos exportados']);
  });

  it.each([
    { name: 'a cancelled dialog shows nothing', outcome: () => Promise.resolve(false), out: [] },
    {
      name: 'a write failure shows its text',
      outcome: () => Promise.reject('No space left on device'),
      out: ['error: No se pudo exportar: No space left on device'],
    },
    { name: 'a build failure shows its message', outcome: () => Promise.reject(new Error('falló')), out: ['error: No se pudo exportar: falló'] },
  ])('$name', async ({ outcome, out }) => {
    renderMenu();
    calls.report.mockImplementation(outcome);
    await choose('Exportar', /^PDF/);
    expect(toasts()).toEqual(out);
  });

  it('exports the analysis as detections and announces many figures first', async () => {
    const { project, summary } = renderMenu(5);
    calls.annotations.mockResolvedValue(true);
    await choose('Exportar', /^Imágenes con detecciones/);
    expect(calls.annotations).toHaveBeenCalledWith(
      'png',
      expect.objectContaining({
        project,
        labels: summary.labels,
        baseName: 'Linfocitos - Lote 1',
        objectType: 'detection',
      }),
    );
    expect(calls.annotations.mock.calls[0][1].images).toHaveLength(5);
    expect(toasts()).toEqual(['info: Generando 5 imágenes con detecciones…', 'ok: Imágenes exportadas']);
  });
});

describe('TrainingExportButton', () => {
  it('is disabled and says why while no example is marked', () => {
    render(<TrainingExportButton project={fixtureProject()} />);
    const button = screen.getByRole('button', { name: 'Exportar ejemplos' });
    expect(button).toHaveProperty('disabled', true);
    expect(button.getAttribute('title')).toBe('Marcá células para poder exportarlas');
  });

  it('exports the marked training images as annotations', async () => {
    const project = fixtureProject();
    project.trainingImages = [
      {
        id: 'img_t1',
        name: 't.png',
        width: 10,
        height: 10,
        addedAt: 0,
        marks: [{ id: 'm_1', shape: 'rect', x: 0, y: 0, w: 0.5, h: 0.5, labelId: project.labels[0].id }],
      },
      { id: 'img_t2', name: 'u.png', width: 10, height: 10, addedAt: 0, marks: [] },
    ];
    calls.annotations.mockResolvedValue(true);
    render(<TrainingExportButton project={project} />);
    fireEvent.click(screen.getByRole('button', { name: 'Exportar ejemplos' }));
    expect(screen.getAllByRole('group').map((g) => g.getAttribute('aria-label'))).toEqual(['Ejemplos de entrenamiento', 'Figuras']);
    fireEvent.click(screen.getByRole('menuitem', { name: /^COCO/ }));
    await act(async () => {});
    const [format, options] = calls.annotations.mock.calls[0];
    expect([format, options.baseName, options.objectType, options.images.map((i: { id: string }) => i.id)]).toEqual([
      'coco',
      'Linfocitos - ejemplos',
      'annotation',
      ['img_t1'],
    ]);
    expect(toasts()).toEqual(['ok: Ejemplos exportados']);
  });
});
