// The group statistics against SciPy: testing/fixtures/scipy_group_stats.py wrote the
// expected values (exact t, df and F; SciPy's survival functions for p; Holm written out).

import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { oneWayAnova, pairwiseWelch, welchTest } from './hypothesis';

interface Expected {
  p: number;
  logP: number;
}
interface WelchCase extends Expected {
  t: number;
  df: number;
}
interface AnovaCase extends Expected {
  f: number;
  df1: number;
  df2: number;
}
interface PairCase extends WelchCase {
  a: number;
  b: number;
  pAdj: number;
}
interface Dataset {
  name: string;
  groups: number[][];
  reference: number | null;
  welch?: WelchCase;
  anova: AnovaCase;
  pairs?: PairCase[];
}

const FIXTURE = join(__dirname, '../../../testing/fixtures/scipy_group_stats.json');
const { datasets } = JSON.parse(readFileSync(FIXTURE, 'utf8')) as { datasets: Dataset[] };
const REL = 1e-9;
const TINY = 1e-300;

function close(actual: number, expected: number, what: string) {
  const off = Math.abs(actual - expected);
  expect(off <= REL * Math.abs(expected) || off <= 1e-300, `${what}: ${actual} against ${expected}`).toBe(true);
}

/** A p value far below 1e-300 keeps few digits in a double: its logarithm is compared. */
function closeP(actual: number, expected: Expected, what: string) {
  if (expected.p < TINY) close(Math.log(actual), expected.logP, `ln ${what}`);
  else close(actual, expected.p, what);
}

describe('group statistics against SciPy', () => {
  it('has the datasets the comparison needs', () => {
    expect(datasets.length).toBeGreaterThanOrEqual(20);
    expect(datasets.some((d) => (d.welch?.p ?? 1) < TINY)).toBe(true);
    expect(datasets.some((d) => d.anova.p < TINY)).toBe(true);
    expect(datasets.some((d) => d.groups.length >= 10)).toBe(true);
  });

  it.each(datasets.filter((d) => d.welch))('Welch: $name', ({ groups, welch }) => {
    const r = welchTest(groups[0], groups[1]);
    close(r.t, welch!.t, 't');
    close(r.df, welch!.df, 'df');
    closeP(r.p, welch!, 'p');
  });

  it.each(datasets)('ANOVA: $name', ({ groups, anova }) => {
    const r = oneWayAnova(groups);
    close(r.f, anova.f, 'F');
    expect([r.df1, r.df2]).toEqual([anova.df1, anova.df2]);
    closeP(r.p, anova, 'p');
  });

  it.each(datasets.filter((d) => d.pairs))('pairs with Holm: $name', ({ groups, reference, pairs }) => {
    const r = pairwiseWelch(groups, reference);
    expect(r.map((p) => [p.a, p.b])).toEqual(pairs!.map((p) => [p.a, p.b]));
    r.forEach((got, i) => {
      const want = pairs![i];
      close(got.t, want.t, `t ${i}`);
      close(got.df, want.df, `df ${i}`);
      closeP(got.p, want, `p ${i}`);
      closeP(got.pAdj, { p: want.pAdj, logP: Math.log(want.pAdj) }, `Holm ${i}`);
    });
  });
});
