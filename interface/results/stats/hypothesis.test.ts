import { describe, expect, it } from 'vitest';
import { formatP, holmAdjust, oneWayAnova, pairwiseWelch, significanceStars, welchTest } from './hypothesis';

// Compares numbers and NaN alike: NaN is a stated result in several rules.
function expectNear(actual: number, expected: number, tolerance = 1e-9) {
  if (Number.isNaN(expected)) expect(actual).toBeNaN();
  else if (!Number.isFinite(expected)) expect(actual).toBe(expected);
  else expect(Math.abs(actual - expected)).toBeLessThanOrEqual(tolerance * Math.max(1, Math.abs(expected)));
}

// Reference values: Python's statistics module for means and variances, mpmath.betainc for p.
describe('welchTest', () => {
  it.each([
    {
      name: 'small equal-variance samples',
      a: [1, 2, 3],
      b: [4, 5, 6],
      t: -3.6742346141747673,
      df: 4,
      p: 0.0213116411287567,
      diff: -3,
      d: -3,
    },
    {
      // Wikipedia's first Welch example: t ≈ −2.46, df ≈ 25.0, p ≈ 0.021.
      name: 'textbook example, equal sizes',
      a: [27.5, 21.0, 19.0, 23.6, 17.0, 17.9, 16.9, 20.1, 21.9, 22.6, 23.1, 19.6, 19.0, 21.7, 21.4],
      b: [27.1, 22.0, 20.8, 23.4, 23.4, 23.5, 25.8, 22.0, 24.8, 20.2, 21.9, 22.1, 22.9, 20.5, 24.4],
      t: -2.455356398286006,
      df: 24.98852929023142,
      p: 0.021378001462867,
      diff: -2.166666666666668,
      d: -0.8965693907039232,
    },
    {
      name: 'unequal sizes and variances',
      a: [10, 12, 14, 11],
      b: [20, 25, 15, 30, 22, 28],
      t: -4.820696500113983,
      df: 6.329537560402143,
      p: 0.00253746242967721,
      diff: -11.583333333333332,
      d: -2.5894378289501883,
    },
    {
      name: 'one constant sample still has a spread through the other',
      a: [5, 5, 5],
      b: [4, 6],
      t: 0,
      df: 1,
      p: 1,
      diff: 0,
      d: 0,
    },
  ])('$name', ({ a, b, ...want }) => {
    const r = welchTest(a, b);
    expectNear(r.t, want.t);
    expectNear(r.df, want.df);
    expectNear(r.p, want.p);
    expectNear(r.diff, want.diff);
    expectNear(r.d, want.d);
  });

  it.each([
    { name: 'constant and different', a: [5, 5], b: [7, 7], p: 0, diff: -2 },
    { name: 'constant and equal', a: [5, 5], b: [5, 5], p: 1, diff: 0 },
    { name: 'one value in the first sample', a: [3], b: [1, 2, 4], p: NaN, diff: 3 - 7 / 3 },
    { name: 'one value in the second sample', a: [1, 2, 4], b: [3], p: NaN, diff: 7 / 3 - 3 },
    { name: 'an empty sample', a: [], b: [1, 2], p: NaN, diff: NaN },
  ])('no t statistic: $name', ({ a, b, p, diff }) => {
    const r = welchTest(a, b);
    expect(r.t).toBeNaN();
    expect(r.df).toBeNaN();
    expectNear(r.p, p);
    expectNear(r.diff, diff);
    expect(r.d).toBeNaN();
  });

  it('reversing the samples flips t, diff and d but keeps df and p', () => {
    const x = welchTest([10, 12, 14, 11], [20, 25, 15, 30, 22, 28]);
    const y = welchTest([20, 25, 15, 30, 22, 28], [10, 12, 14, 11]);
    expectNear(y.t, -x.t);
    expectNear(y.diff, -x.diff);
    expectNear(y.d, -x.d);
    expectNear(y.df, x.df);
    expectNear(y.p, x.p);
  });

  it('keeps its degrees of freedom for variances near the limit of doubles', () => {
    const r = welchTest([1e-150, 2e-150, 3e-150], [4e-150, 5e-150, 6e-150]);
    expectNear(r.df, 4, 1e-9);
    expectNear(r.p, 0.0213116411287567, 1e-6);
  });
});

describe('oneWayAnova', () => {
  it.each([
    {
      // Wikipedia's one-way ANOVA example: F = 9.3 on (2, 15).
      name: 'textbook example',
      samples: [
        [6, 8, 4, 5, 3, 4],
        [8, 12, 9, 11, 6, 8],
        [13, 9, 11, 8, 7, 12],
      ],
      f: 9.264705882352942,
      df1: 2,
      df2: 15,
      p: 0.00239877732939291,
      eta2: 0.5526315789473685,
    },
    {
      name: 'empty samples are dropped',
      samples: [[1, 2, 3], [], [4, 5, 6], [7, 8, 9.5]],
      f: 23.883720930232553,
      df1: 2,
      df2: 6,
      p: 0.00138961863247289,
      eta2: 0.8884083044982698,
    },
    {
      name: 'constant groups that differ',
      samples: [
        [1, 1],
        [2, 2],
        [3, 3],
      ],
      f: Infinity,
      df1: 2,
      df2: 3,
      p: 0,
      eta2: 1,
    },
    {
      name: 'identical groups',
      samples: [
        [1, 2],
        [1, 2],
      ],
      f: 0,
      df1: 1,
      df2: 2,
      p: 1,
      eta2: 0,
    },
    {
      name: 'all values equal',
      samples: [
        [4, 4],
        [4, 4],
      ],
      f: NaN,
      df1: 1,
      df2: 2,
      p: NaN,
      eta2: NaN,
    },
    { name: 'a single group', samples: [[1, 2, 3]], f: NaN, df1: 0, df2: 2, p: NaN, eta2: NaN },
    { name: 'one value per group', samples: [[1], [2], [3]], f: NaN, df1: 2, df2: 0, p: NaN, eta2: NaN },
  ])('$name', ({ samples, ...want }) => {
    const r = oneWayAnova(samples);
    expectNear(r.f, want.f);
    expect(r.df1).toBe(want.df1);
    expect(r.df2).toBe(want.df2);
    expectNear(r.p, want.p);
    expectNear(r.eta2, want.eta2);
  });
});

describe('values sharing a large offset', () => {
  const a = [0, 2, 4];
  const b = [1, 3, 9];
  const plus = (values: number[], offset: number) => values.map((v) => v + offset);

  it('one-way ANOVA gives the exact F', () => {
    const r = oneWayAnova([plus(a, 1e15), plus(b, 1e15)]);
    expectNear(r.f, 0.765625, 1e-12);
    expectNear(r.eta2, 49 / 305, 1e-12);
  });

  it.each([1e9, 1e12, 1e15, -1e15])('offset %d changes neither Welch nor ANOVA', (offset) => {
    const plain = welchTest(a, b);
    const shifted = welchTest(plus(a, offset), plus(b, offset));
    expectNear(plain.t, -0.875, 1e-12);
    for (const key of ['t', 'df', 'p', 'diff', 'd'] as const) expectNear(shifted[key], plain[key], 1e-12);
    const anova = oneWayAnova([plus(a, offset), plus(b, offset), plus([5, 6], offset)]);
    const plainAnova = oneWayAnova([a, b, [5, 6]]);
    for (const key of ['f', 'p', 'eta2'] as const) expectNear(anova[key], plainAnova[key], 1e-12);
  });
});

describe('holmAdjust', () => {
  it.each([
    { name: 'three values', p: [0.01, 0.04, 0.03], want: [0.03, 0.06, 0.06] },
    { name: 'NaN stays NaN and is not counted', p: [0.01, NaN, 0.04, 0.03], want: [0.03, NaN, 0.06, 0.06] },
    { name: 'capped at 1', p: [0.6, 0.2], want: [0.6, 0.4] },
    { name: 'monotone by the running maximum', p: [0.001, 0.02, 0.019], want: [0.003, 0.038, 0.038] },
    { name: 'ties', p: [0.02, 0.02], want: [0.04, 0.04] },
    { name: 'infinity counts as not finite', p: [Infinity, 0.2], want: [NaN, 0.2] },
    { name: 'empty', p: [], want: [] },
  ])('$name', ({ p, want }) => {
    const out = holmAdjust(p);
    expect(out).toHaveLength(want.length);
    out.forEach((v, i) => expectNear(v, want[i], 1e-12));
  });
});

describe('pairwiseWelch', () => {
  const samples = [
    [6, 8, 4, 5, 3, 4],
    [8, 12, 9, 11, 6, 8],
    [13, 9, 11, 8, 7, 12],
  ];

  it.each([
    {
      name: 'all pairs',
      reference: null,
      want: [
        { a: 0, b: 1, t: -3.464101615137755, df: 9.615384615384615, p: 0.006443866163955327, pAdj: 0.012887732327910654 },
        { a: 0, b: 2, t: -4.128614119223853, df: 9.307692307692307, p: 0.0023867496124267734, pAdj: 0.007160248837280321 },
        { a: 1, b: 2, t: -0.7595545253127499, df: 9.941176470588236, p: 0.4651510397534958, pAdj: 0.4651510397534958 },
      ],
    },
    {
      name: 'against a middle reference, oriented with the reference as b',
      reference: 1,
      want: [
        { a: 0, b: 1, t: -3.464101615137755, df: 9.615384615384615, p: 0.006443866163955327, pAdj: 0.012887732327910654 },
        { a: 2, b: 1, t: 0.7595545253127499, df: 9.941176470588236, p: 0.4651510397534958, pAdj: 0.4651510397534958 },
      ],
    },
  ])('$name', ({ reference, want }) => {
    const pairs = pairwiseWelch(samples, reference);
    expect(pairs.map(({ a, b }) => ({ a, b }))).toEqual(want.map(({ a, b }) => ({ a, b })));
    pairs.forEach((pair, i) => {
      expectNear(pair.t, want[i].t);
      expectNear(pair.df, want[i].df);
      expectNear(pair.p, want[i].p);
      expectNear(pair.pAdj, want[i].pAdj);
    });
  });

  it('a pair without a p value stays out of the Holm family', () => {
    const pairs = pairwiseWelch([[1, 2, 3], [4, 5, 6], [9]], 0);
    expect(pairs.map(({ a, b }) => [a, b])).toEqual([
      [1, 0],
      [2, 0],
    ]);
    expectNear(pairs[0].pAdj, 0.0213116411287567);
    expect(pairs[1].pAdj).toBeNaN();
  });
});

describe('formatP and significanceStars', () => {
  it.each([
    { name: 'below 0.001', p: 0.0004, text: 'p < 0,001', stars: '***' },
    { name: 'exactly 0.001', p: 0.001, text: 'p = 0,001', stars: '**' },
    { name: 'three decimals below 0.1', p: 0.0213, text: 'p = 0,021', stars: '*' },
    { name: 'exactly 0.05 is not significant', p: 0.05, text: 'p = 0,050', stars: 'ns' },
    { name: 'just under 0.01', p: 0.0099, text: 'p = 0,010', stars: '**' },
    { name: 'two decimals from 0.1', p: 0.5, text: 'p = 0,50', stars: 'ns' },
    { name: 'two decimals, 0.23', p: 0.2345, text: 'p = 0,23', stars: 'ns' },
    { name: 'one', p: 1, text: 'p = 1,00', stars: 'ns' },
    { name: 'zero', p: 0, text: 'p < 0,001', stars: '***' },
    { name: 'NaN', p: NaN, text: 'p = –', stars: '' },
    { name: 'infinite', p: Infinity, text: 'p = –', stars: '' },
  ])('$name', ({ p, text, stars }) => {
    expect(formatP(p)).toBe(text);
    expect(significanceStars(p)).toBe(stars);
  });
});
