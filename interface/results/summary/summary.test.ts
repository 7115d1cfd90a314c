import { describe, expect, it } from 'vitest';
import type { AnalysisImage, Label } from '../../projects/types';
import { countForLabel, countHistogram, hasResults, niceStep, summarizeAnalysis, summaryLabels } from './summary';
import { analysis, det, img, label } from './testFixtures.testkit';

const l1 = label('l1', 'Vivas');
const l2 = label('l2', 'Muertas');
const l3 = label('l3', 'Dudosas');

describe('summaryLabels', () => {
  it.each([
    { name: 'snapshot first', snapshot: [l2], dets: [], want: ['l2'] },
    { name: 'project labels without a snapshot', snapshot: [], dets: [], want: ['l1', 'l2', 'l3'] },
    { name: 'project label with a live detection is appended', snapshot: [l1], dets: [det('l3')], want: ['l1', 'l3'] },
    { name: 'a deleted detection does not bring its label', snapshot: [l1], dets: [det('l3', { deleted: true })], want: ['l1'] },
    { name: 'an unknown label adds "Sin etiqueta"', snapshot: [l1], dets: [det('ghost')], want: ['l1', '__none__'] },
    { name: 'a deleted unknown label does not', snapshot: [l1], dets: [det('ghost', { deleted: true })], want: ['l1'] },
  ])('$name', ({ snapshot, dets, want }) => {
    const a = analysis([img('i', { status: 'pending', detections: dets })], { labelsSnapshot: snapshot });
    expect(summaryLabels(a, [l1, l2, l3]).map((l) => l.id)).toEqual(want);
  });

  it('describes "Sin etiqueta"', () => {
    const list = summaryLabels(analysis([img('i', { detections: [det('ghost')] })]), [l1]);
    expect(list[1]).toEqual({ id: '__none__', name: 'Sin etiqueta', color: '#9a9a9a', description: '' });
  });
});

describe('niceStep', () => {
  it.each([
    { name: 'zero range', range: 0, count: 5, want: 1 },
    { name: 'negative range', range: -3, count: 5, want: 1 },
    { name: 'not a number', range: NaN, count: 5, want: 1 },
    { name: 'rounds up to 5', range: 14, count: 3, want: 5 },
    { name: 'rounds up to 2', range: 7, count: 5, want: 2 },
    { name: 'exact power of ten', range: 50, count: 5, want: 10 },
    { name: 'above 5 goes to the next decade', range: 0.3, count: 5, want: 0.1 },
    { name: 'default count', range: 100, count: undefined, want: 20 },
  ])('$name', ({ range, count, want }) => expect(niceStep(range, count)).toBeCloseTo(want, 12));
});

describe('countHistogram', () => {
  const bins = (...b: [number, number, number][]) => b.map(([from, to, count]) => ({ from, to, count }));
  it.each([
    { name: 'no values', values: [], want: [] },
    { name: 'all zero', values: [0, 0, 0], want: bins([0, 0, 3]) },
    { name: 'width 5 from 0', values: [3, 17], want: bins([0, 4, 1], [5, 9, 0], [10, 14, 0], [15, 19, 1]) },
    { name: 'one value', values: [5], want: bins([4, 5, 1]) },
    { name: 'width 1', values: [10, 10, 12], want: bins([10, 10, 2], [11, 11, 0], [12, 12, 1]) },
    { name: 'width 2 from 0', values: [4, 2, 0], want: bins([0, 1, 1], [2, 3, 1], [4, 5, 1]) },
  ])('$name', ({ values, want }) => expect(countHistogram(values)).toEqual(want));
});

describe('hasResults', () => {
  it.each([
    { name: 'no images', statuses: [], want: false },
    { name: 'only pending and failed', statuses: ['pending', 'running', 'error'], want: false },
    { name: 'one done', statuses: ['error', 'done'], want: true },
  ] as { name: string; statuses: AnalysisImage['status'][]; want: boolean }[])('$name', ({ statuses, want }) => {
    expect(hasResults(analysis(statuses.map((status, i) => img(`i${i}`, { status }))))).toBe(want);
  });
});

describe('countForLabel', () => {
  const row = { counts: { l1: 4, l2: 7 } };
  const list = [l1, l2];
  it.each([
    { name: 'same id', wanted: label('l2', 'Otro nombre'), want: 7 },
    { name: 'same name, trimmed and lower-cased', wanted: label('x', '  VIVAS '), want: 4 },
    { name: 'no match', wanted: label('x', 'Rojas'), want: 0 },
    { name: 'listed but not counted', wanted: label('l3', 'Dudosas'), labels: [l3], want: 0 },
  ] as { name: string; wanted: Label; labels?: Label[]; want: number }[])('$name', ({ wanted, labels, want }) => {
    expect(countForLabel(row, labels ?? list, wanted)).toBe(want);
  });
});

describe('summarizeAnalysis', () => {
  const a = analysis(
    [
      img('i1', {
        detections: [
          det('l1'),
          det('l1', { deleted: true }),
          det('l2', { aiLabelId: 'l1' }),
          det('l2', { source: 'manual' }),
          det('l1', { source: 'manual', deleted: true }),
          det('l3'),
        ],
      }),
      img('i2', { detections: [det('l1'), det('ghost')] }),
      img('i3', { status: 'pending', detections: [det('l1')] }),
      img('i4', { status: 'running' }),
      img('i5', { status: 'error', error: 'timeout' }),
      img('i6'),
    ],
    {
      labelsSnapshot: [l1, l2],
      provider: 'anthropic' as never,
      model: 'm1',
      promptVersionName: 'v2',
      exampleCount: 3,
      startedAt: 10,
      finishedAt: 20,
      durationMs: 10,
      usage: { calls: 2, inputTokens: 100, outputTokens: 50 },
    },
  );
  const s = summarizeAnalysis(a, [l1, l2, l3]);

  it('counts live detections of done images per label', () => {
    expect(s.analysis).toBe(a);
    expect(s.labels.map((l) => l.id)).toEqual(['l1', 'l2', 'l3', '__none__']);
    expect(s.rows.map((r) => [r.image.id, r.counts, r.total])).toEqual([
      ['i1', { l1: 1, l2: 2, l3: 1, __none__: 0 }, 4],
      ['i2', { l1: 1, l2: 0, l3: 0, __none__: 1 }, 2],
      ['i6', { l1: 0, l2: 0, l3: 0, __none__: 0 }, 0],
    ]);
    expect(s).toMatchObject({ imageCount: 6, doneCount: 3, pendingCount: 2, errorCount: 1, total: 6, totalMean: 2 });
    expect(s.totalSd).toBeCloseTo(2, 12);
    expect(s.histogram).toEqual([
      { from: 0, to: 1, count: 1 },
      { from: 2, to: 3, count: 1 },
      { from: 4, to: 5, count: 1 },
    ]);
  });

  it.each([
    { name: 'Vivas', id: 'l1', total: 2, perImage: [1, 1, 0], mean: 2 / 3, sd: Math.sqrt(1 / 3) },
    { name: 'Muertas', id: 'l2', total: 2, perImage: [2, 0, 0], mean: 2 / 3, sd: Math.sqrt(4 / 3) },
    { name: 'Sin etiqueta', id: '__none__', total: 1, perImage: [0, 1, 0], mean: 1 / 3, sd: Math.sqrt(1 / 3) },
  ])('label totals of $name', ({ id, total, perImage, mean, sd }) => {
    const entry = s.byLabel.find((e) => e.label.id === id);
    expect(entry).toMatchObject({ total, perImage });
    expect(entry?.pct).toBeCloseTo(total / 6, 12);
    expect(entry?.mean).toBeCloseTo(mean, 12);
    expect(entry?.sd).toBeCloseTo(sd, 12);
  });

  it('measures the corrections of done images', () => {
    expect(s.quality).toMatchObject({
      aiTotal: 6,
      aiDeleted: 1,
      aiRelabeled: 1,
      manualAdded: 1,
      corrected: 3,
      considered: 7,
    });
    expect(s.quality.rate).toBeCloseTo(3 / 7, 12);
    expect(s.quality.byLabel.map((q) => [q.label.id, q.considered, q.corrected])).toEqual([
      ['l1', 4, 2],
      ['l2', 1, 1],
      ['l3', 1, 0],
      ['__none__', 1, 0],
    ]);
    expect(s.quality.byLabel[0].rate).toBeCloseTo(0.5, 12);
    expect(s.quality.errorImages.map((i) => i.id)).toEqual(['i5']);
  });

  it('copies the trace', () => {
    expect(s.trace).toEqual({
      provider: 'anthropic',
      model: 'm1',
      promptVersionName: 'v2',
      exampleCount: 3,
      startedAt: 10,
      finishedAt: 20,
      durationMs: 10,
      usage: { calls: 2, inputTokens: 100, outputTokens: 50 },
    });
  });

  it.each([
    {
      name: 'deleted and relabelled counts once, as deleted',
      dets: [det('l2', { aiLabelId: 'l1', deleted: true })],
      want: { aiTotal: 1, aiDeleted: 1, aiRelabeled: 0, corrected: 1, considered: 1 },
      l1: [1, 1],
    },
    {
      name: 'relabelled back to the AI label is no correction',
      dets: [det('l1', { aiLabelId: 'l1' })],
      want: { aiTotal: 1, aiDeleted: 0, aiRelabeled: 0, corrected: 0, considered: 1 },
      l1: [1, 0],
    },
    {
      name: 'a label outside the summary without "Sin etiqueta" counts in the totals only',
      dets: [det('l1'), det('ghost', { deleted: true })],
      want: { aiTotal: 2, aiDeleted: 1, aiRelabeled: 0, corrected: 1, considered: 2 },
      l1: [1, 0],
    },
  ])('$name', ({ dets, want, l1: [considered, corrected] }) => {
    const one = summarizeAnalysis(analysis([img('i', { detections: dets })], { labelsSnapshot: [l1, l2] }), [l1, l2]);
    expect(one.labels.map((l) => l.id)).toEqual(['l1', 'l2']);
    expect(one.quality).toMatchObject(want);
    expect(one.quality.byLabel[0]).toMatchObject({ considered, corrected });
  });

  it('of an analysis without done images is empty', () => {
    const empty = summarizeAnalysis(analysis([img('p', { status: 'pending', detections: [det('l1')] })]), [l1, l2]);
    expect(empty.rows).toEqual([]);
    expect(empty.total).toBe(0);
    expect(empty.histogram).toEqual([]);
    expect(empty.totalMean).toBeNaN();
    expect(empty.totalSd).toBeNaN();
    for (const entry of empty.byLabel) {
      expect(entry).toMatchObject({ total: 0, pct: 0, perImage: [] });
      expect(entry.mean).toBeNaN();
    }
    expect(empty.quality.rate).toBeNaN();
  });
});
