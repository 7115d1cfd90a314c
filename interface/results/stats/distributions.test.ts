import { describe, expect, it } from 'vitest';
import { fUpperP, logGamma, regularizedBeta, studentTwoSidedP } from './distributions';

function expectRelative(actual: number, expected: number, tolerance = 1e-9) {
  expect(Math.abs(actual - expected)).toBeLessThanOrEqual(tolerance * Math.abs(expected));
}

describe('logGamma', () => {
  // Reference: Python's math.lgamma.
  it.each([
    { name: 'x = 0.1 (reflection)', x: 0.1, want: 2.2527126517342055 },
    { name: 'x = 0.5, ln √π', x: 0.5, want: 0.5723649429247004 },
    { name: 'x = 3.5', x: 3.5, want: 1.2009736023470738 },
    { name: 'x = 10, ln 9!', x: 10, want: 12.801827480081467 },
    { name: 'x = 100', x: 100, want: 359.1342053695754 },
    { name: 'x = 171.5, past the range of Γ itself', x: 171.5, want: 709.1431630309282 },
    { name: 'x = −0.5, where Γ is negative', x: -0.5, want: 1.265512123484645 },
    { name: 'x = −2.5', x: -2.5, want: -0.05624371649767457 },
  ])('$name', ({ x, want }) => expectRelative(logGamma(x), want, 1e-12));

  it.each([
    { name: 'Γ(1) = 1', x: 1 },
    { name: 'Γ(2) = 1', x: 2 },
  ])('$name', ({ x }) => expect(Math.abs(logGamma(x))).toBeLessThan(1e-13));
});

describe('regularizedBeta', () => {
  it.each([
    // Closed forms: I_x(1, 1) = x, I_x(a, 1) = x^a, I_x(1, b) = 1 − (1 − x)^b, I_½(a, a) = ½.
    { name: 'uniform', x: 0.37, a: 1, b: 1, want: 0.37 },
    { name: 'I_x(a, 1) = x^a', x: 0.6, a: 4, b: 1, want: 0.6 ** 4 },
    { name: 'I_x(1, b) = 1 − (1 − x)^b', x: 0.2, a: 1, b: 7, want: 1 - 0.8 ** 7 },
    { name: 'symmetric at one half, large parameters', x: 0.5, a: 200, b: 200, want: 0.5 },
    // I_0.3(2, 3) = 0.3483 by the binomial sum; the rest from mpmath.betainc.
    { name: 'binomial identity', x: 0.3, a: 2, b: 3, want: 0.3483 },
    { name: 'arcsine law', x: 0.9, a: 0.5, b: 0.5, want: 0.795167235300867 },
    { name: 'far tail', x: 0.01, a: 50, b: 2, want: 5.05e-99 },
    { name: 'upper side through the symmetry', x: 0.999, a: 3, b: 0.5, want: 0.940746810484054 },
  ])('$name', ({ x, a, b, want }) => expectRelative(regularizedBeta(x, a, b), want, 1e-10));

  it.each([
    { name: 'x = 0', x: 0, want: 0 },
    { name: 'below 0', x: -0.2, want: 0 },
    { name: 'x = 1', x: 1, want: 1 },
    { name: 'above 1', x: 1.5, want: 1 },
  ])('clamps $name', ({ x, want }) => expect(regularizedBeta(x, 2, 3)).toBe(want));
});

describe('studentTwoSidedP', () => {
  it.each([
    { name: 'critical value t(0.975; 10)', t: 2.228138851986, df: 10, want: 0.05 },
    { name: 'negative t as its absolute value', t: -3.6742346141747673, df: 4, want: 0.0213116411287567 },
    { name: 'fractional df', t: 1.5, df: 7.3, want: 0.175563092803086 },
    // df 1 is Cauchy: p = 1 − 2·atan|t|/π; df 2: p = 1 − |t|/√(2 + t²).
    { name: 'Cauchy', t: 0.5, df: 1, want: 1 - (2 * Math.atan(0.5)) / Math.PI },
    { name: 'df 2 closed form', t: 3, df: 2, want: 1 - 3 / Math.sqrt(11) },
    { name: 'small p', t: 10, df: 30, want: 4.57525140822961e-11 },
    { name: 'large df', t: 6, df: 1000, want: 2.75536917337747e-9 },
    { name: 't = 0', t: 0, df: 5, want: 1 },
  ])('$name', ({ t, df, want }) => expectRelative(studentTwoSidedP(t, df), want, 1e-9));

  it.each([
    { name: 'infinite t', t: Infinity, df: 3 },
    { name: 'NaN t', t: NaN, df: 3 },
    { name: 'df 0', t: 1, df: 0 },
    { name: 'negative df', t: 1, df: -2 },
    { name: 'NaN df', t: 1, df: NaN },
  ])('NaN for $name', ({ t, df }) => expect(studentTwoSidedP(t, df)).toBeNaN());
});

describe('fUpperP', () => {
  it.each([
    { name: 'critical value F(0.95; 2, 12)', f: 3.885293834652, d1: 2, d2: 12, want: 0.05 },
    { name: 'critical value F(0.99; 3, 20)', f: 4.938193382, d1: 3, d2: 20, want: 0.0100000000025284 },
    // d1 = 2: p = (1 + 2F/d2)^(−d2/2); d2 = 2: p = 1 − (d1·F/(d1·F + 2))^(d1/2).
    { name: 'd1 = 2 closed form', f: 1.7, d1: 2, d2: 9, want: (1 + (2 * 1.7) / 9) ** -4.5 },
    { name: 'd2 = 2 closed form', f: 2.5, d1: 5, d2: 2, want: 1 - (12.5 / 14.5) ** 2.5 },
    { name: 'F below 1', f: 0.3, d1: 4, d2: 40, want: 0.876205319731773 },
    { name: 'tiny p', f: 25, d1: 3, d2: 100, want: 3.75712690909232e-12 },
    { name: 'F = 0', f: 0, d1: 3, d2: 7, want: 1 },
  ])('$name', ({ f, d1, d2, want }) => expectRelative(fUpperP(f, d1, d2), want, 1e-9));

  it.each([
    { name: 'negative F', f: -1, d1: 2, d2: 3 },
    { name: 'infinite F', f: Infinity, d1: 2, d2: 3 },
    { name: 'NaN F', f: NaN, d1: 2, d2: 3 },
    { name: 'df1 0', f: 1, d1: 0, d2: 3 },
    { name: 'df2 0', f: 1, d1: 2, d2: 0 },
  ])('NaN for $name', ({ f, d1, d2 }) => expect(fUpperP(f, d1, d2)).toBeNaN());
});
