import { describe, expect, it } from 'vitest';
import {
  clamp,
  formatDate,
  formatDuration,
  formatInt,
  formatOneDecimal,
  formatPercent,
  formatRelativeTime,
  formatTime,
  mean,
  pluralize,
  sampleSd,
} from './format';

const NOW = Date.UTC(2026, 2, 15, 12, 0, 0);
const MIN = 60_000;
const HOUR = 60 * MIN;

describe('formatDuration', () => {
  it.each([
    { name: 'zero', ms: 0, out: '–' },
    { name: 'negative', ms: -5, out: '–' },
    { name: 'NaN', ms: NaN, out: '–' },
    { name: 'infinite', ms: Infinity, out: '–' },
    { name: 'just under a minute', ms: 59_499, out: '59 s' },
    { name: 'rounds up to a minute', ms: 59_500, out: '1 min 0 s' },
    { name: 'minutes and seconds', ms: 754_000, out: '12 min 34 s' },
    { name: 'one hour', ms: 3_600_000, out: '1 h 0 min' },
    { name: 'hours and minutes', ms: 2 * HOUR + 5 * MIN, out: '2 h 5 min' },
  ])('$name', ({ ms, out }) => expect(formatDuration(ms)).toBe(out));
});

describe('formatRelativeTime', () => {
  it.each([
    { name: '29 s ago', ago: 29_000, out: 'recién' },
    { name: '30 s ago rounds up', ago: 30_000, out: 'hace 1 min' },
    { name: '90 s ago', ago: 90_000, out: 'hace 2 min' },
    { name: '59 min ago', ago: 59 * MIN, out: 'hace 59 min' },
    { name: '5 h ago', ago: 5 * HOUR, out: 'hace 5 h' },
    { name: '23 h 36 min ago is a rounded day', ago: 23 * HOUR + 36 * MIN, out: 'ayer' },
    { name: '36 h ago', ago: 36 * HOUR, out: 'hace 2 días' },
  ])('$name', ({ ago, out }) => expect(formatRelativeTime(NOW - ago, NOW)).toBe(out));

  it('from 7 days on writes the date', () => {
    const t = NOW - 7 * 24 * HOUR;
    expect(formatRelativeTime(t, NOW)).toBe(formatDate(t));
    expect(formatDate(t)).toMatch(/^\d{2}\D.*2026$/);
  });
});

describe('numbers', () => {
  it.each([
    { name: 'one decimal, comma', out: formatOneDecimal(1234.56), want: '1234,6' },
    { name: 'one decimal of NaN', out: formatOneDecimal(NaN), want: '–' },
    { name: 'one decimal of Infinity', out: formatOneDecimal(Infinity), want: '–' },
    { name: 'percent', out: formatPercent(0.125), want: '12,5 %' },
    { name: 'percent of NaN', out: formatPercent(NaN), want: '–' },
    { name: 'int groups thousands with a dot', out: formatInt(1234567.4), want: '1.234.567' },
    { name: 'pluralize one', out: pluralize(1, 'imagen', 'imágenes'), want: '1 imagen' },
    { name: 'pluralize zero', out: pluralize(0, 'imagen', 'imágenes'), want: '0 imágenes' },
    { name: 'pluralize two', out: pluralize(2, 'imagen', 'imágenes'), want: '2 imágenes' },
    { name: 'pluralize a phrase, one', out: pluralize(1, 'Se borra su imagen', 'Se borran sus {n} imágenes'), want: 'Se borra su imagen' },
    { name: 'pluralize a phrase, many', out: pluralize(1200, 'Se borra {n} imagen', 'Se borran {n} imágenes'), want: 'Se borran 1.200 imágenes' },
  ])('$name', ({ out, want }) => {
    // es-AR groups four-digit numbers in some ICU versions and not in others.
    expect(out.replace(/^(\d)\.(\d{3},)/, '$1$2')).toBe(want);
  });

  it('writes times on a 24-hour clock', () => {
    const t = new Date(2026, 0, 2, 15, 7).getTime();
    expect(formatTime(t)).toBe('15:07');
  });
});

describe('arithmetic', () => {
  it.each([
    { name: 'mean of empty', out: mean([]), want: NaN },
    { name: 'mean', out: mean([1, 2, 6]), want: 3 },
    { name: 'sd of one value', out: sampleSd([5]), want: NaN },
    { name: 'sd of two values', out: sampleSd([1, 3]), want: Math.SQRT2 },
    { name: 'sd uses n - 1', out: sampleSd([2, 4, 4, 4, 5, 5, 7, 9]), want: Math.sqrt(32 / 7) },
    { name: 'sd keeps digits under a large offset', out: sampleSd([1e15 + 1, 1e15 + 3, 1e15 + 9]), want: Math.sqrt(52 / 3) },
    { name: 'clamp low', out: clamp(-1, 0, 10), want: 0 },
    { name: 'clamp high', out: clamp(11, 0, 10), want: 10 },
    { name: 'clamp inside', out: clamp(4, 0, 10), want: 4 },
  ])('$name', ({ out, want }) => {
    if (Number.isNaN(want)) expect(out).toBeNaN();
    else expect(out).toBeCloseTo(want, 12);
  });
});
