import { describe, expect, it } from 'vitest';
import { mean, median, sampleSd, sem, variance } from './descriptive';

function expectClose(actual: number, expected: number) {
  if (Number.isNaN(expected)) expect(actual).toBeNaN();
  else expect(actual).toBeCloseTo(expected, 12);
}

// Expected values from Python's statistics module (mean, stdev, variance, median).
describe('descriptive statistics', () => {
  it.each([
    { name: 'empty', values: [], mean: NaN, sd: NaN, variance: NaN, sem: NaN, median: NaN },
    { name: 'one value', values: [7], mean: 7, sd: NaN, variance: NaN, sem: NaN, median: 7 },
    { name: 'constant', values: [5, 5, 5], mean: 5, sd: 0, variance: 0, sem: 0, median: 5 },
    {
      name: 'odd count, unsorted',
      values: [2, 4, 4, 4, 5, 5, 7, 9, 1],
      mean: 41 / 9,
      sd: 2.4037008503093262,
      variance: 5.777777777777778,
      sem: 0.8012336167697754,
      median: 4,
    },
    {
      name: 'even count averages the middle pair',
      values: [10, 1, 3, 8],
      mean: 5.5,
      sd: 4.203173404306164,
      variance: 17.666666666666668,
      sem: 4.203173404306164 / 2,
      median: 5.5,
    },
    {
      name: 'negative values',
      values: [-3, -1, 0, 4],
      mean: 0,
      sd: 2.943920288775949,
      variance: 8.666666666666666,
      sem: 2.943920288775949 / 2,
      median: -0.5,
    },
  ])('$name', ({ values, ...want }) => {
    expectClose(mean(values), want.mean);
    expectClose(sampleSd(values), want.sd);
    expectClose(variance(values), want.variance);
    expectClose(sem(values), want.sem);
    expectClose(median(values), want.median);
  });

  it.each([1e9, 1e15, -1e15])('values sharing the offset %d keep their spread', (offset) => {
    const values = [1, 3, 9].map((v) => v + offset);
    expect(mean(values)).toBe(offset + 13 / 3);
    expectClose(sampleSd(values), Math.sqrt(52 / 3));
    expectClose(variance(values), 52 / 3);
    expectClose(sem(values), Math.sqrt(52 / 9));
  });

  it('median leaves its input unsorted', () => {
    const values = [3, 1, 2];
    expect(median(values)).toBe(2);
    expect(values).toEqual([3, 1, 2]);
  });
});
