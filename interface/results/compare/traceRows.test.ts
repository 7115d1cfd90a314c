import { describe, expect, it } from 'vitest';
import type { Analysis } from '../../projects/types';
import { compareAnalyses } from '../summary/compare';
import { summarizeAnalysis } from '../summary/summary';
import { analysis, img } from '../summary/testFixtures.testkit';
import { comparisonTraceRows } from './traceRows';

const PRICE = { input: 1, output: 2 };
const base: Partial<Analysis> = {
  provider: 'gemini',
  model: 'gemini-3.8-flash',
  mode: 'cloud',
  promptVersionName: 'v1',
  promptSnapshot: '{"about":"a","rules":"r"}',
  exampleCount: 4,
  price: PRICE,
  usage: { calls: 2, inputTokens: 1000, outputTokens: 500 },
  startedAt: 1,
  durationMs: 1000,
};

function rows(a: Partial<Analysis>, b: Partial<Analysis>, doneA = 2, doneB = 2) {
  const make = (extra: Partial<Analysis>, done: number, id: string) =>
    summarizeAnalysis(
      analysis(
        Array.from({ length: done }, (_, i) => img(`${id}${i}`)),
        { ...base, ...extra, id },
      ),
      [],
    );
  const table = comparisonTraceRows(compareAnalyses(make(a, doneA, 'a'), make(b, doneB, 'b')), {});
  return table.filter((r) => r.different).map((r) => r.name);
}

describe('rows marked "distinto"', () => {
  it.each([
    { name: 'identical settings', a: {}, b: {}, marked: [] },
    {
      name: 'only the dates, durations and tokens differ',
      a: {},
      b: { startedAt: 99, durationMs: 5, usage: { calls: 2, inputTokens: 1000, outputTokens: 500 } },
      marked: [],
    },
    { name: 'another model', a: {}, b: { model: 'gemini-3.8-pro' }, marked: ['Modelo'] },
    { name: 'another provider and mode', a: {}, b: { provider: 'openai', mode: 'hybrid' }, marked: ['Proveedor', 'Modo de detección'] },
    { name: 'a mode left absent reads as cloud', a: { mode: undefined }, b: {}, marked: [] },
    {
      name: 'another prompt and examples',
      a: {},
      b: { promptSnapshot: '{"about":"b","rules":"r"}', exampleCount: 5 },
      marked: ['Versión del prompt', 'Ejemplos de entrenamiento'],
    },
    {
      name: 'the same texts, run with v1 and after a label was described with no saved version',
      a: { labelsSnapshot: [{ id: 'l1', name: 'Viva', color: '#22d3ee', description: '' }] },
      b: { promptVersionName: 'Sin versión guardada', labelsSnapshot: [{ id: 'l1', name: 'Viva', color: '#22d3ee', description: 'Redonda.' }] },
      marked: ['Versión del prompt'],
    },
    { name: 'a cost per image apart by more than 1e-6', a: {}, b: { price: { input: 1.01, output: 2 } }, marked: ['Costo (total · por imagen)'] },
    { name: 'an unknown price on one side is not a difference', a: {}, b: { price: undefined, model: undefined }, marked: ['Modelo'] },
  ] as { name: string; a: Partial<Analysis>; b: Partial<Analysis>; marked: string[] }[])('$name', ({ a, b, marked }) => {
    expect(rows(a, b)).toEqual(marked);
  });

  it('marks differing done counts, and costs whose totals differ only with them', () => {
    expect(rows({}, {}, 2, 3)).toEqual(['Imágenes analizadas', 'Costo (total · por imagen)']);
  });
});
