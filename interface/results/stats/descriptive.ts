import { sampleSd } from '../../ground/format';

export { mean, offsetOf, sampleSd } from '../../ground/format';

export function shiftBy(values: readonly number[], offset: number): number[] {
  return values.map((v) => v - offset);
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
