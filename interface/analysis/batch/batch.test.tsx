import '../../app/storeForTests.testkit';
import { render, screen } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import type { Analysis, AnalysisImage, AnalysisStatus, ImageStatus } from '../../projects/types';
import { useAppStore } from '../../ground/store';
import { testProject } from '../../projects/testProject.testkit';
import { runButtons, visibleFilters, type RunButtonState } from './batchModel';
import { BatchPanel } from './BatchPanel';

const img = (status: ImageStatus, id: string = status): AnalysisImage => ({ id, name: `${id}.png`, width: 10, height: 10, status, detections: [] });
const batch = (status: AnalysisStatus, images: ImageStatus[], over: Partial<Analysis> = {}): Analysis => ({
  id: 'a_1',
  name: 'Lote',
  createdAt: 0,
  status,
  images: images.map((s, i) => img(s, `${s}${i}`)),
  ...over,
});
const idle: RunButtonState = { thisRuns: false, otherRuns: false, pauseRequested: false, importing: false };
const show = (a: Analysis, s: Partial<RunButtonState> = {}) =>
  runButtons(a, { ...idle, ...s }).map((b) => `${b.text}${b.disabled ? ' (off' + (b.title ? `: ${b.title}` : '') + ')' : ''}`);

describe('run buttons', () => {
  it.each([
    { name: 'draft without images', a: batch('draft', []), s: {}, out: ['Analizar (off: Agregá imágenes al lote)'] },
    { name: 'draft with three pending', a: batch('draft', ['pending', 'pending', 'pending']), s: {}, out: ['Analizar 3'] },
    { name: 'running here', a: batch('running', ['pending']), s: { thisRuns: true }, out: ['Pausar', 'Cancelar'] },
    { name: 'pause requested', a: batch('running', ['pending']), s: { thisRuns: true, pauseRequested: true }, out: ['Pausar (off)', 'Cancelar'] },
    {
      name: 'paused with errors and done',
      a: batch('paused', ['error', 'done', 'pending']),
      s: {},
      out: ['Reintentar con error', 'Reanudar', 'Ver resultados'],
    },
    { name: 'cancelled with pending', a: batch('cancelled', ['done', 'pending']), s: {}, out: ['Analizar pendientes', 'Ver resultados'] },
    { name: 'cancelled, nothing pending', a: batch('cancelled', ['done']), s: {}, out: ['Ver resultados'] },
    { name: 'done with an error', a: batch('done', ['done', 'error']), s: {}, out: ['Reintentar con error'] },
    {
      name: 'another analysis runs',
      a: batch('paused', ['error', 'pending', 'done']),
      s: { otherRuns: true },
      out: [
        'Reintentar con error (off: Hay otro análisis en curso)',
        'Reanudar (off: Hay otro análisis en curso)',
        'Ver resultados (off: Hay otro análisis en curso)',
      ],
    },
    {
      name: 'importing: no run may start',
      a: batch('draft', ['pending']),
      s: { importing: true },
      out: ['Analizar 1 (off: Esperá a que termine la importación)'],
    },
    { name: 'locked', a: batch('done', ['error'], { locked: { at: 1, by: 'x' } }), s: {}, out: [] },
  ])('$name', ({ a, s, out }) => expect(show(a, s)).toEqual(out));

  it('hides empty status filters unless selected', () => {
    const a = batch('paused', ['done', 'pending']);
    expect(visibleFilters(a, 'all').map((f) => `${f.label} ${f.count}`)).toEqual(['Todas 2', 'Pendiente 1', 'Listo 1']);
    expect(visibleFilters(a, 'error').map((f) => f.label)).toContain('Con error');
  });
});

describe('batch panel', () => {
  function mount(a: Analysis, error?: { code: string; message: string }) {
    useAppStore.setState({
      project: testProject({ analyses: [a] }),
      runner: { analysisId: 'a_1', active: false, pauseRequested: false, cancelRequested: false, error },
    });
    render(<BatchPanel analysis={a} onOpenImage={() => undefined} onSelectAnalysis={() => undefined} />);
  }

  it.each([
    { name: 'a paused batch with images left', a: batch('paused', ['done', 'pending'], { costCapUsd: 1, model: 'modelo-sin-precio' }), shown: true },
    { name: 'a finished batch', a: batch('done', ['done'], { costCapUsd: 1, model: 'modelo-sin-precio' }), shown: false },
    {
      name: 'a priced model',
      a: batch('paused', ['pending'], { costCapUsd: 1, model: 'modelo-sin-precio', price: { input: 1, output: 1 } }),
      shown: false,
    },
  ])('a cap without a price warns on $name: $shown', ({ a, shown }) => {
    mount(a);
    const text =
      'No se conoce el precio de modelo-sin-precio: el tope de gasto no se puede aplicar y el análisis no se va a pausar. Cargá el precio en Configuración.';
    expect(screen.queryAllByRole('alert').some((e) => e.textContent!.startsWith(text))).toBe(shown);
  });

  it('a thumbnail marks an image whose answer had issues, with them in its title', () => {
    const short = { ...img('done', 'corto'), issues: ['La respuesta trajo 11 detecciones con una etiqueta desconocida: no se cuentan.'] };
    mount(batch('done', ['done'], { images: [img('done', 'bien'), short] }));
    const marks = document.querySelectorAll('[data-image-id] [data-issues]');
    expect(marks).toHaveLength(1);
    expect(marks[0].closest('[data-image-id]')!.getAttribute('data-image-id')).toBe('corto');
    expect(marks[0].getAttribute('title')).toBe(short.issues[0]);
  });

  it('an empty draft shows the drop zone and a disabled "Analizar"', () => {
    mount(batch('draft', []));
    expect(screen.getByText('Agregar imágenes al lote')).toBeTruthy();
    const analyze = screen.getByRole('button', { name: 'Analizar' });
    expect(analyze).toHaveProperty('disabled', true);
    expect(analyze.getAttribute('title')).toBe('Agregá imágenes al lote');
  });

  it.each([
    { code: 'COST_CAP', button: 'Subir tope y reanudar' },
    { code: 'INVALID_KEY', button: 'Revisar clave' },
    { code: 'RATE_LIMIT', button: null },
  ])('paused by $code offers $button', ({ code, button }) => {
    mount(batch('paused', ['done', 'pending']), { code, message: 'motivo' });
    expect(screen.getByRole('alert').textContent).toContain('El análisis se pausó. motivo');
    const buttons = screen.getByRole('alert').querySelectorAll('button');
    expect(Array.from(buttons).map((b) => b.textContent)).toEqual(button ? [button] : []);
    expect(screen.getByText('Pausado · 1 imagen pendiente')).toBeTruthy();
  });

  it('a finished batch sums its live cells and errors', () => {
    const a = batch('done', ['done', 'error']);
    a.images[0].detections = [
      { id: 'd1', shape: 'ellipse', x: 0, y: 0, w: 0.1, h: 0.1, labelId: 'l', source: 'ai' },
      { id: 'd2', shape: 'ellipse', x: 0, y: 0, w: 0.1, h: 0.1, labelId: 'l', source: 'ai', deleted: true },
    ];
    a.durationMs = 65000;
    mount(a);
    expect(document.querySelector('[data-finished]')!.textContent).toBe(
      'Análisis terminado: 1 célula en 1 imagen · 1 min 5 s · 1 imagen con errorVer resultados',
    );
  });
});
