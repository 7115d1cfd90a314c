import { describe, expect, it } from 'vitest';
import type { Analysis, Detection } from '../../projects/types';
import { compareAnalyses } from './compare';
import { summarizeAnalysis } from './summary';
import { analysis, det, img, label } from './testFixtures.testkit';

const many = (labelId: string, n: number): Detection[] => Array.from({ length: n }, () => det(labelId));

describe('compareAnalyses', () => {
  const labelsA = [label('a1', 'Vivas'), label('a2', 'Muertas')];
  const labelsB = [label('b1', ' vivas '), label('b3', 'Otras')];
  const A = summarizeAnalysis(
    analysis([img('x', { detections: many('a1', 2) }), img('y', { detections: [det('a1'), det('a2')] })], {
      labelsSnapshot: labelsA,
    }),
    labelsA,
  );
  const B = summarizeAnalysis(
    analysis([img('x', { detections: [...many('b1', 3), det('b3')] }), img('z', { detections: [det('b1')] })], {
      labelsSnapshot: labelsB,
    }),
    labelsB,
  );
  const c = compareAnalyses(A, B);

  it('joins labels by name and appends labels only B has', () => {
    expect(c.labels.map((r) => [r.key, r.label.name, r.totalA, r.totalB, r.delta])).toEqual([
      ['a1', 'Vivas', 3, 4, 1],
      ['a2', 'Muertas', 1, 0, -1],
      ['b:b3', 'Otras', 0, 1, 1],
    ]);
    expect(c.labels[0].deltaPct).toBeCloseTo(1 / 3, 12);
    expect(c.labels[0]).toMatchObject({ meanA: 1.5, meanB: 2, pctA: 0.75, pctB: 0.8 });
    expect(c.labels[1]).toMatchObject({ pctB: 0, deltaPct: -1 });
    expect(c.labels[1].meanB).toBeNaN();
    expect(c.labels[2]).toMatchObject({ pctA: 0, meanB: 0.5 });
    expect(c.labels[2].meanA).toBeNaN();
    expect(c.labels[2].deltaPct).toBeNaN();
  });

  it('pairs images by exact name and sums the totals', () => {
    expect(c.images.map((p) => [p.name, p.a.total, p.b.total, p.delta])).toEqual([['x.png', 2, 4, 2]]);
    expect(c.totals).toEqual({ a: 4, b: 5, delta: 1, deltaPct: 0.25, meanA: 2, meanB: 2.5 });
  });

  it('prefers a same-id label over an earlier same-name one', () => {
    const la = [label('l1', 'Vivas')];
    const lb = [label('x', 'Vivas'), label('l1', 'Renombrada')];
    const sa = summarizeAnalysis(analysis([img('i', { detections: [det('l1')] })], { labelsSnapshot: la }), la);
    const sb = summarizeAnalysis(analysis([img('i', { detections: [det('l1'), ...many('x', 2)] })], { labelsSnapshot: lb }), lb);
    expect(compareAnalyses(sa, sb).labels.map((r) => [r.key, r.totalA, r.totalB])).toEqual([
      ['l1', 1, 1],
      ['b:x', 0, 2],
    ]);
  });

  it('takes the last of equally named B images', () => {
    const la = [label('l1')];
    const sa = summarizeAnalysis(analysis([img('i', { detections: [det('l1')] })]), la);
    const sb = summarizeAnalysis(analysis([img('i', { detections: many('l1', 2) }), img('i', { detections: many('l1', 5) })]), la);
    expect(compareAnalyses(sa, sb).images.map((p) => [p.b.total, p.delta])).toEqual([[5, 4]]);
  });

  it('of empty summaries has NaN shares of change', () => {
    const la = [label('l1')];
    const e = compareAnalyses(summarizeAnalysis(analysis([]), la), summarizeAnalysis(analysis([]), la));
    expect(e.totals.deltaPct).toBeNaN();
    expect(e.labels[0].deltaPct).toBeNaN();
    expect(e.images).toEqual([]);
  });

  const base: Partial<Analysis> = { model: 'm', provider: 'openai' as never, promptSnapshot: 'P', exampleCount: 2 };
  it.each([
    { name: 'the same run', b: {}, want: {} },
    { name: 'absent mode means cloud', b: { mode: 'cloud' }, want: {} },
    { name: 'another mode', b: { mode: 'local' }, want: { mode: true } },
    { name: 'another model', b: { model: 'n' }, want: { model: true } },
    { name: 'another provider', b: { provider: 'google' }, want: { provider: true } },
    { name: 'another prompt text', b: { promptSnapshot: 'Q' }, want: { prompt: true } },
    {
      name: 'prompt by version name',
      a: { promptSnapshot: undefined, promptVersionName: 'v1' },
      b: { promptSnapshot: undefined, promptVersionName: 'v1' },
      want: {},
    },
    {
      name: 'the same texts with a label described since the version',
      a: { promptVersionName: 'v1', labelsSnapshot: [label('l1')] },
      b: { promptVersionName: 'Sin versión guardada', labelsSnapshot: [{ ...label('l1'), description: 'Núcleo grande.' }] },
      want: { prompt: true },
    },
    {
      name: 'the same texts and criteria recorded under other names',
      a: { promptVersionName: 'v1', labelsSnapshot: [label('l1')] },
      b: { promptVersionName: 'Sin versión guardada', labelsSnapshot: [label('l1')] },
      want: { prompt: true },
    },
    {
      name: 'labels told apart by colour only',
      a: { promptVersionName: 'v1', labelsSnapshot: [label('l1')] },
      b: { promptVersionName: 'v1', labelsSnapshot: [{ ...label('l1'), color: '#000000' }] },
      want: {},
    },
    { name: 'another number of examples', b: { exampleCount: 0 }, want: { examples: true } },
  ] as { name: string; a?: Partial<Analysis>; b: Partial<Analysis>; want: Record<string, boolean> }[])(
    'trace difference: $name',
    ({ a, b, want }) => {
      const la = [label('l1')];
      const sa = summarizeAnalysis(analysis([], { ...base, ...a }), la);
      const sb = summarizeAnalysis(analysis([], { ...base, ...b }), la);
      expect(compareAnalyses(sa, sb).traceDiff).toEqual({
        model: false,
        provider: false,
        prompt: false,
        mode: false,
        examples: false,
        ...want,
      });
    },
  );
});
