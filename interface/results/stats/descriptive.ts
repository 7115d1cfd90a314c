import { mean as plainMean, sampleSd as plainSd } from '../../ground/format';

/**
 * What every sum here subtracts first: values that share a large offset (times in
 * milliseconds, densities per square metre) keep their differences only when the
 * offset is taken away before summing. The first finite value serves.
 */
export function offsetOf(values: readonly number[]): number {
  const first = values[0];
  return Number.isFinite(first) ? first : 0;
}

export function shiftBy(values: readonly number[], offset: number): number[] {
  return values.map((v) => v - offset);
}

export function mean(values: readonly number[]): number {
  const offset = offsetOf(values);
  return offset + plainMean(shiftBy(values, offset));
}

export function sampleSd(values: readonly number[]): number {
  return plainSd(shiftBy(values, offsetOf(values)));
}

export function sem(values: readonly number[]): number {
  if (values.length < 2) return NaN;
  return sampleSd(values) / Math.sqrt(values.length);
}

export function median(values: readonly number[]): number {
  const n = values.length;
  if (n === 0) return NaN;
  const sorted = [...values].sort((x, y) => x - y);
  const mid = n >> 1;
  return n % 2 === 1 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}

export function variance(values: readonly number[]): number {
  const sd = sampleSd(values);
  return sd * sd;
}
