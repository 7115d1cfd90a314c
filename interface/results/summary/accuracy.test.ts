import { describe, expect, it } from 'vitest';
import type { AnalysisImage } from '../../projects/types';
import {
  type AccuracyMode,
  type AccuracyReport,
  DEFAULT_ACCURACY_OPTIONS,
  accuracySentence,
  boxIou,
  centerInside,
  comparisonShapes,
  imageAccuracy,
  matchShapes,
  pearson,
  referenceAccuracy,
} from './accuracy';
import { analysis, det, img, label, mark, scoredImage } from './testFixtures.testkit';

type Rect = { x: number; y: number; w: number; h: number };
const r = (x: number, y: number, w: number, h: number): Rect => ({ x, y, w, h });

function expectNumber(actual: number, want: number): void {
  if (Number.isNaN(want)) expect(actual).toBeNaN();
  else expect(actual).toBeCloseTo(want, 10);
}

describe('boxIou', () => {
  it.each([
    { name: 'identical boxes', a: r(0.1, 0.1, 0.2, 0.2), b: r(0.1, 0.1, 0.2, 0.2), want: 1 },
    { name: 'half shifted', a: r(0, 0, 0.2, 0.2), b: r(0.1, 0, 0.2, 0.2), want: 1 / 3 },
    { name: 'touching edges', a: r(0, 0, 0.2, 0.2), b: r(0.2, 0, 0.2, 0.2), want: 0 },
    { name: 'far apart', a: r(0, 0, 0.1, 0.1), b: r(0.5, 0.5, 0.1, 0.1), want: 0 },
    { name: 'nested', a: r(0.45, 0.45, 0.1, 0.1), b: r(0.45, 0.25, 0.1, 0.5), want: 0.2 },
    { name: 'empty boxes', a: r(0.1, 0.1, 0, 0), b: r(0.1, 0.1, 0, 0), want: 0 },
  ])('$name', ({ a, b, want }) => {
    expect(boxIou(a, b)).toBeCloseTo(want, 12);
    expect(boxIou(b, a)).toBeCloseTo(want, 12);
  });
});

describe('centerInside', () => {
  it.each([
    { name: 'centre well inside', a: r(0.4, 0.4, 0.2, 0.2), b: r(0, 0, 1, 1), want: true },
    { name: 'centre on the edge counts', a: r(0, 0, 0.2, 0.2), b: r(0.1, 0, 0.1, 0.1), want: true },
    { name: 'centre just outside', a: r(0, 0, 0.2, 0.2), b: r(0.11, 0, 0.1, 0.1), want: false },
    { name: 'large box around a small one', a: r(0, 0, 1, 1), b: r(0.1, 0.1, 0.1, 0.1), want: false },
  ])('$name', ({ a, b, want }) => expect(centerInside(a, b)).toBe(want));
});

describe('matchShapes', () => {
  it.each([
    {
      name: 'low IoU pairs when each centre lies in the other',
      hand: [r(0.45, 0.45, 0.1, 0.1)],
      ai: [r(0.45, 0.25, 0.1, 0.5)],
      threshold: 0.3,
      pairs: [[0, 0]],
      missed: [],
      extra: [],
    },
    {
      name: 'low IoU without shared centres does not pair',
      hand: [r(0, 0, 0.2, 0.2)],
      ai: [r(0.15, 0, 0.2, 0.2)],
      threshold: 0.3,
      pairs: [],
      missed: [0],
      extra: [0],
    },
    {
      name: 'touching shapes never pair, even at threshold 0',
      hand: [r(0, 0, 0.2, 0.2)],
      ai: [r(0.2, 0, 0.2, 0.2)],
      threshold: 0,
      pairs: [],
      missed: [0],
      extra: [0],
    },
    {
      name: 'equal overlap goes to the hand mark listed first',
      // Binary fractions, so the two overlaps are exactly equal.
      hand: [r(0, 0, 0.25, 0.25), r(0.25, 0, 0.25, 0.25)],
      ai: [r(0.125, 0, 0.25, 0.25)],
      threshold: 0.3,
      pairs: [[0, 0]],
      missed: [1],
      extra: [],
    },
    {
      name: 'the larger overlap wins over list order',
      hand: [r(0.1, 0, 0.2, 0.2), r(0, 0, 0.2, 0.2)],
      ai: [r(0, 0, 0.2, 0.2)],
      threshold: 0.3,
      pairs: [[1, 0]],
      missed: [0],
      extra: [],
    },
    {
      name: 'pairs in acceptance order, one to one',
      hand: [r(0, 0, 0.2, 0.2), r(0.5, 0.5, 0.2, 0.2)],
      ai: [r(0.55, 0.5, 0.2, 0.2), r(0, 0, 0.2, 0.2), r(0.9, 0.9, 0.05, 0.05)],
      threshold: 0.3,
      pairs: [
        [0, 1],
        [1, 0],
      ],
      missed: [],
      extra: [2],
    },
  ])('$name', ({ hand, ai, threshold, pairs, missed, extra }) => {
    const m = matchShapes(hand, ai, threshold);
    expect(m.pairs.map(([i, j]) => [i, j])).toEqual(pairs);
    for (const [i, j, o] of m.pairs) expect(o).toBeCloseTo(boxIou(hand[i], ai[j]), 12);
    expect(m.missed).toEqual(missed);
    expect(m.extra).toEqual(extra);
  });
});

describe('comparison shapes and image accuracy by mode', () => {
  // Hand count: a cell at A (l1) and a cell at C (l1). The AI found A and called it l1, the
  // user relabelled it l2; the AI invented B, which the user deleted; the user added C by hand.
  const A = { x: 0, y: 0 };
  const B = { x: 0.5, y: 0 };
  const C = { x: 0, y: 0.5 };
  const image = img('i', {
    detections: [det('l2', { ...A, aiLabelId: 'l1' }), det('l1', { ...B, deleted: true }), det('l1', { ...C, source: 'manual' })],
    reference: { marks: [mark('l1', A), mark('l1', C)], complete: true },
  });

  it.each([
    {
      name: 'original: the AI answer as it came',
      mode: 'original' as AccuracyMode,
      shapes: [
        { ...A, label: 'l1' },
        { ...B, label: 'l1' },
      ],
      want: { tp: 1, fn: 1, fp: 1, manual: 2, ai: 2, labelMatches: 1, aiByLabel: { l1: 2 }, confusion: { l1: { l1: 1 } } },
    },
    {
      name: 'corrected: the final detections',
      mode: 'corrected' as AccuracyMode,
      shapes: [
        { ...A, label: 'l2' },
        { ...C, label: 'l1' },
      ],
      want: {
        tp: 2,
        fn: 0,
        fp: 0,
        manual: 2,
        ai: 2,
        labelMatches: 1,
        aiByLabel: { l2: 1, l1: 1 },
        confusion: { l1: { l2: 1, l1: 1 } },
      },
    },
  ])('$name', ({ mode, shapes, want }) => {
    expect(comparisonShapes(image, mode).map((s) => ({ x: s.x, y: s.y, label: s.labelId }))).toEqual(shapes);
    const acc = imageAccuracy(image, { iou: 0.3, mode });
    expect(acc).toMatchObject({ imageId: 'i', name: 'i.png', manualByLabel: { l1: 2 }, ...want });
  });

  it('is null for an image without a hand count', () => {
    expect(imageAccuracy(img('x', { detections: [det('l1')] }))).toBeNull();
  });
});

describe('pearson', () => {
  it.each([
    { name: 'perfect positive', xs: [1, 2, 3], ys: [2, 4, 6], want: 1 },
    { name: 'perfect negative', xs: [1, 2, 3], ys: [3, 2, 1], want: -1 },
    { name: 'partial', xs: [10, 4, 6], ys: [9, 6, 5], want: 0.8386278693775348 },
    { name: 'two pairs', xs: [1, 2], ys: [1, 2], want: NaN },
    { name: 'constant x', xs: [5, 5, 5], ys: [1, 2, 3], want: NaN },
    { name: 'constant y', xs: [1, 2, 3], ys: [4, 4, 4], want: NaN },
  ])('$name', ({ xs, ys, want }) => expectNumber(pearson(xs, ys), want));
});

describe('referenceAccuracy', () => {
  const labels = [label('l1', 'Vivas'), label('l2', 'Muertas')];

  it('sums the images and derives the rates', () => {
    const report = referenceAccuracy(analysis([scoredImage('a', 8, 2, 1), scoredImage('b', 4, 0, 2), scoredImage('c', 5, 1, 0)]), labels);
    expect(report.options).toEqual(DEFAULT_ACCURACY_OPTIONS);
    expect(report.images.map((i) => i.imageId)).toEqual(['a', 'b', 'c']);
    expect(report).toMatchObject({ tp: 17, fn: 3, fp: 3, manual: 20, ai: 20, incomplete: 0 });
    expectNumber(report.precision, 0.85);
    expectNumber(report.recall, 0.85);
    expectNumber(report.f1, 0.85);
    expectNumber(report.labelAccuracy, 1);
    expectNumber(report.bias, 0);
    expectNumber(report.meanAbsPctError, (1 / 10 + 2 / 4 + 1 / 6) / 3);
    expectNumber(report.pearson, 0.8386278693775348);
    expect(report.perLabel.map((p) => p.label.id)).toEqual(['l1', 'l2']);
    expect(report.perLabel[0]).toMatchObject({ manual: 20, ai: 20, error: 0, pctError: 0, agreement: 1 });
    expectNumber(report.perLabel[0].mae, 4 / 3);
    expect(report.perLabel[1]).toMatchObject({ manual: 0, ai: 0, error: 0, mae: 0 });
    expect(report.perLabel[1].pctError).toBeNaN();
    expect(report.perLabel[1].agreement).toBeNaN();
    expect(accuracySentence(report)).toBe('De 20 células contadas a mano en 3 imágenes, la IA encontró 17 (85 %), se le pasaron 3 e inventó 3.');
  });

  it.each([
    {
      name: 'an incomplete hand count only counts as incomplete',
      images: [scoredImage('a', 2, 0, 0), { ...scoredImage('b', 3, 0, 0), reference: { marks: [mark('l1')], complete: false } }],
      ids: ['a'],
      incomplete: 1,
    },
    {
      name: 'a complete hand count on an image that is not done is ignored',
      images: [scoredImage('a', 2, 0, 0), { ...scoredImage('b', 3, 0, 0), status: 'error' as const }],
      ids: ['a'],
      incomplete: 0,
    },
    {
      name: 'an incomplete hand count on an image that is not done is ignored too',
      images: [{ ...scoredImage('b', 3, 0, 0), status: 'pending' as const, reference: { marks: [], complete: false } }],
      ids: [],
      incomplete: 0,
    },
    {
      name: 'an image without a hand count is not counted',
      images: [scoredImage('a', 2, 0, 0), img('b', { detections: [det('l1')] })],
      ids: ['a'],
      incomplete: 0,
    },
  ])('$name', ({ images, ids, incomplete }) => {
    const report = referenceAccuracy(analysis(images as AnalysisImage[]), labels);
    expect(report.images.map((i) => i.imageId)).toEqual(ids);
    expect(report.incomplete).toBe(incomplete);
  });

  it('without complete hand counts every rate is NaN', () => {
    const report = referenceAccuracy(analysis([img('a', { detections: [det('l1')] })]), labels);
    expect(report.images).toEqual([]);
    expect(report).toMatchObject({ tp: 0, fn: 0, fp: 0, manual: 0, ai: 0 });
    for (const v of [report.precision, report.recall, report.f1, report.labelAccuracy, report.bias, report.pearson, report.meanAbsPctError])
      expect(v).toBeNaN();
    expect(report.perLabel).toHaveLength(2);
    for (const row of report.perLabel) expect(row.mae).toBeNaN();
    expect(accuracySentence(report)).toBe('De 0 células contadas a mano en 0 imágenes, la IA encontró 0 (0 %), se le pasaron 0 e inventó 0.');
  });

  it.each([
    { name: 'two images', images: [scoredImage('a', 1, 0, 0), scoredImage('b', 3, 1, 0)] },
    {
      name: 'three images with equal hand counts',
      images: [scoredImage('a', 2, 0, 0), scoredImage('b', 2, 0, 3), scoredImage('c', 1, 1, 5)],
    },
  ])('Pearson is NaN for $name', ({ images }) => {
    expect(referenceAccuracy(analysis(images), labels).pearson).toBeNaN();
  });

  it('lists labels missing from the list as deleted, hand ids before AI ids', () => {
    const image = img('a', {
      detections: [det('l1', { x: 0 }), det('ai-gone', { x: 0.5 })],
      reference: { marks: [mark('hand-gone', { x: 0 }), mark('l1', { x: 0.8 })], complete: true },
    });
    const report = referenceAccuracy(analysis([image]), labels);
    expect(report.labels.map((l) => [l.id, l.name])).toEqual([
      ['l1', 'Vivas'],
      ['l2', 'Muertas'],
      ['hand-gone', 'Etiqueta eliminada'],
      ['ai-gone', 'Etiqueta eliminada'],
    ]);
    expect(report.labels[2]).toMatchObject({ color: '#888888', description: '' });
    expect(report.confusion).toEqual({ 'hand-gone': { l1: 1 } });
    expect(report.perLabel.map((p) => [p.label.name, p.manual, p.ai])).toEqual([
      ['Vivas', 1, 1],
      ['Muertas', 0, 0],
      ['Etiqueta eliminada', 1, 0],
      ['Etiqueta eliminada', 0, 1],
    ]);
    expectNumber(report.perLabel[2].agreement, 0);
    expectNumber(report.labelAccuracy, 0);
  });
});

describe('accuracySentence', () => {
  const base = { images: [] as unknown[] } as unknown as Pick<AccuracyReport, 'images'>;
  it.each([
    {
      name: 'one image and one missed cell',
      report: { ...base, images: [{}], manual: 4, tp: 3, fn: 1, fp: 0 },
      want: 'De 4 células contadas a mano en 1 imagen, la IA encontró 3 (75 %), se le pasó 1 e inventó 0.',
    },
    {
      name: 'grouped digits and a rounded share',
      report: { ...base, images: [{}, {}], manual: 1234, tp: 1000, fn: 234, fp: 12345 },
      want: 'De 1.234 células contadas a mano en 2 imágenes, la IA encontró 1.000 (81 %), se le pasaron 234 e inventó 12.345.',
    },
  ] as { name: string; report: AccuracyReport; want: string }[])('$name', ({ report, want }) => {
    expect(accuracySentence(report)).toBe(want);
  });
});
