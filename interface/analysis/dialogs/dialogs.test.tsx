import '../../app/storeForTests.testkit';
import { fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { Analysis, AnalysisImage, Project } from '../../projects/types';
import { useAppStore } from '../../ground/store';
import { marks, testProject } from '../../projects/testProject.testkit';
import { readRaisedCap, RaiseCapDialog } from './RaiseCapDialog';
import { RunDialog } from './RunDialog';
import { parseCap, proposedCap, runSummary, type RunContext } from './runDialogModel';
import { tilingSummary } from './TilingSettingsPanel';

const label = (id: string, name: string) => ({ id, name, color: '#000000', description: '' });
const pending = (id: string, width = 800, height = 600): AnalysisImage => ({ id, name: id, width, height, status: 'pending', detections: [] });
const analysis = (over: Partial<Analysis> = {}): Analysis => ({
  id: 'a_1',
  name: 'A',
  createdAt: 0,
  status: 'draft',
  images: [pending('img_1')],
  ...over,
});

function context(over: Partial<RunContext> = {}, project: Record<string, unknown> = {}): RunContext {
  return {
    project: testProject({
      labels: [label('l_a', 'Viva'), label('l_b', 'Muerta')],
      trainingImages: [{ id: 'img_t', name: 't', width: 10, height: 10, addedAt: 0, marks: [...marks('l_a', 5), ...marks('l_b', 2)] }],
      prompt: { about: 'a', rules: 'r', versions: [{ id: 'v_1', name: 'v', createdAt: 0, about: 'a', rules: 'r' }], baseVersionId: 'v_1' },
      ...project,
    }),
    analysis: analysis(),
    settings: { prices: {}, localModel: { python: 'python3', model: 'cyto3', diameter: 0, useGpu: false } },
    keyStatus: 'valid',
    online: true,
    isDesktop: true,
    runActive: false,
    capInput: { kind: 'none' },
    ...over,
  };
}

afterEach(() => vi.restoreAllMocks());

describe('cap input', () => {
  it.each([
    ['', { kind: 'none' }],
    ['0,50', { kind: 'valid', usd: 0.5 }],
    ['2.5', { kind: 'valid', usd: 2.5 }],
    ['0', { kind: 'invalid' }],
    ['-1', { kind: 'invalid' }],
    ['abc', { kind: 'invalid' }],
    ['1.234,5', { kind: 'invalid' }],
  ])('"%s"', (text, out) => expect(parseCap(text)).toEqual(out));

  it.each([
    { name: 'twice the cap', cap: 0.75, spent: 0.8, out: '1.50' },
    { name: '1.5 × spent in whole cents, not 1.21', cap: 0.5, spent: 0.8, out: '1.20' },
    { name: 'at least one dollar', cap: undefined, spent: 0.01, out: '1.00' },
  ])('raise proposal: $name', ({ cap, spent, out }) => expect(proposedCap(cap, spent)).toBe(out));

  it.each([
    ['0,80', undefined],
    ['0.81', 0.81],
    ['x', undefined],
  ])('raised cap "%s" after spending 0.80', (text, out) => expect(readRaisedCap(text, 0.8)).toBe(out));
});

describe('run summary', () => {
  it.each([
    {
      name: 'all well: no banner but few examples',
      over: {},
      project: {},
      errors: [],
      warnings: ['Pocos ejemplos en «Muerta» (recomendado: 5 o más).'],
    },
    {
      name: 'offline with a missing key, cloud',
      over: { online: false, keyStatus: 'missing' as const },
      project: {},
      errors: ['No hay conexión a internet.', 'Falta la API key de Google Gemini.'],
      warnings: ['Pocos ejemplos en «Muerta» (recomendado: 5 o más).'],
    },
    {
      name: 'local needs neither key nor connection',
      over: { online: false, keyStatus: 'invalid' as const },
      project: { detectionMode: 'local' },
      errors: [],
      warnings: [
        'Cellpose no está verificado en este equipo: probalo en Configuración → Modelo local.',
        'Pocos ejemplos en «Muerta» (recomendado: 5 o más).',
      ],
    },
    {
      name: 'no examples, incomplete unsaved prompt',
      over: {},
      project: { trainingImages: [], prompt: { about: 'algo', rules: '', versions: [] } },
      errors: [],
      warnings: [
        'No hay ejemplos marcados: la IA solo va a usar el texto del prompt.',
        'El prompt está incompleto («De qué se trata» o «Lógica y reglas» vacío).',
        'El prompt no está guardado como versión: el análisis quedará registrado como «Sin versión guardada».',
      ],
    },
    {
      name: 'a cap without a price cannot be applied: a warning, and the run goes ahead',
      over: { capInput: { kind: 'valid' as const, usd: 1 } },
      project: { model: 'modelo-x' },
      errors: [],
      warnings: [
        'Pocos ejemplos en «Muerta» (recomendado: 5 o más).',
        'No se conoce el precio de modelo-x: el tope de gasto no se puede aplicar y el análisis no se va a pausar. Cargá el precio en Configuración.',
      ],
    },
  ])('$name', ({ over, project, errors, warnings }) => {
    const s = runSummary(context(over, project));
    expect(s.errors).toEqual(errors);
    expect(s.warnings).toEqual(warnings);
    expect(s.canRun).toBe(errors.length === 0);
  });

  it('an estimate above the cap warns but does not block', () => {
    const s = runSummary(context({ capInput: { kind: 'valid', usd: 0.001 } }));
    expect(s.warnings.at(-1)).toMatch(/^La estimación \(US\$.*\) supera el tope de US\$.*0,001: el análisis se va a pausar antes de terminar\.$/);
    expect(s.canRun).toBe(true);
  });

  it('counts tiles of the pending images; local mode costs nothing', () => {
    const big = context({ analysis: analysis({ images: [pending('a', 3000, 2000), pending('b')] }) });
    expect(runSummary(big)).toMatchObject({ pending: 2, tiles: 7, cutImages: 1, estimate: { calls: 7 } });
    const local = context({ analysis: analysis({ images: [pending('a', 3000, 2000)] }) }, { detectionMode: 'local' });
    expect(runSummary(local)).toMatchObject({ estimate: { calls: 0 }, estimatedCost: 0 });
  });

  it('the tiling summary names the largest image', () => {
    const project = { trainingImages: [], analyses: [analysis({ images: [pending('a', 3000, 2000), pending('b')] })] } as unknown as Project;
    expect(tilingSummary(project, { mode: 'auto', tileSize: 1536, overlap: 0.15 }).text).toBe(
      'La imagen más grande (3.000×2.000) se analiza en 6 mosaicos (6 llamadas).',
    );
    expect(tilingSummary(project, { mode: 'off', tileSize: 1536, overlap: 0.15 }).text).toBe(
      'La imagen más grande (3.000×2.000) se manda completa, en 1 llamada.',
    );
  });
});

describe('dialogs', () => {
  function open(runActive: boolean, model?: string) {
    const a = analysis();
    useAppStore.setState({
      project: context().project,
      runner: { analysisId: 'a_x', active: runActive, pauseRequested: false, cancelRequested: false },
      keyStatus: { gemini: 'valid', openai: 'valid', anthropic: 'valid' },
      online: true,
    });
    useAppStore.setState((s) => ({ project: { ...s.project!, analyses: [a], ...(model && { model }) } }));
    const onConfirm = vi.fn();
    render(<RunDialog analysis={a} onConfirm={onConfirm} onClose={() => undefined} />);
    return onConfirm;
  }

  it('"Analizar" waits while another run is active', () => {
    open(true);
    expect(screen.getByRole('button', { name: 'Analizar' })).toHaveProperty('disabled', true);
  });

  it('a typed cap is stored before the run starts; an invalid one turns the field red', () => {
    const onConfirm = open(false);
    const field = screen.getByLabelText('Tope de gasto (opcional)');
    fireEvent.change(field, { target: { value: 'abc' } });
    expect(field.getAttribute('aria-invalid')).toBe('true');
    expect(screen.getByRole('button', { name: 'Analizar' })).toHaveProperty('disabled', true);
    fireEvent.change(field, { target: { value: '0,50' } });
    fireEvent.click(screen.getByRole('button', { name: 'Analizar' }));
    expect(onConfirm).toHaveBeenCalledOnce();
    expect(useAppStore.getState().project!.analyses[0].costCapUsd).toBe(0.5);
  });

  it('a cap on a model without a price: the run still starts, under a warning that cannot be missed', () => {
    const onConfirm = open(false, 'modelo-sin-precio');
    fireEvent.change(screen.getByLabelText('Tope de gasto (opcional)'), { target: { value: '1' } });
    const alert = screen.getByRole('alert');
    expect(alert.textContent).toBe(
      'No se conoce el precio de modelo-sin-precio: el tope de gasto no se puede aplicar y el análisis no se va a pausar. Cargá el precio en Configuración.',
    );
    expect(alert.querySelector('b')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Analizar' }));
    expect(onConfirm).toHaveBeenCalledOnce();
  });

  it('the raise-cap dialog refuses what was already spent unless the cap goes', () => {
    const run = vi.fn(async () => undefined);
    useAppStore.setState({ runAnalysis: run, project: testProject({ analyses: [analysis({ costCapUsd: 0.75 })] }) });
    render(<RaiseCapDialog analysis={analysis({ costCapUsd: 0.75 })} spent={0.8} onClose={() => undefined} />);
    const field = screen.getByLabelText('Nuevo tope') as HTMLInputElement;
    expect(field.value).toBe('1.50');
    fireEvent.change(field, { target: { value: '0,80' } });
    expect(screen.getByText('Tiene que ser mayor a lo ya gastado.')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Guardar y reanudar' })).toHaveProperty('disabled', true);
    fireEvent.click(screen.getByLabelText('Quitar el tope'));
    fireEvent.click(screen.getByRole('button', { name: 'Guardar y reanudar' }));
    expect(useAppStore.getState().project!.analyses[0].costCapUsd).toBeUndefined();
    expect(run).toHaveBeenCalledWith('a_1');
  });
});
