import { mean, offsetOf, shiftBy } from './descriptive';
import { fUpperP, studentTwoSidedP } from './distributions';

export interface WelchResult {
  t: number;
  df: number;
  /** Two-sided. */
  p: number;
  /** Mean of the first sample − mean of the second. */
  diff: number;
  /** Cohen's d with the pooled SD. */
  d: number;
}

export interface AnovaResult {
  f: number;
  df1: number;
  df2: number;
  p: number;
  eta2: number;
}

export interface PairwiseResult extends WelchResult {
  /** Group indices; `b` is the reference group when there is one. */
  a: number;
  b: number;
  /** Holm-adjusted p. */
  pAdj: number;
}

function sumSquares(values: readonly number[], centre: number): number {
  let sq = 0;
  for (const v of values) sq += (v - centre) * (v - centre);
  return sq;
}

export function welchTest(first: readonly number[], second: readonly number[]): WelchResult {
  // One offset for both samples leaves the difference of their means unchanged.
  const offset = offsetOf(first.length > 0 ? first : second);
  const a = shiftBy(first, offset);
  const b = shiftBy(second, offset);
  const n = a.length;
  const m = b.length;
  const meanA = mean(a);
  const meanB = mean(b);
  const diff = meanA - meanB;
  const va = n >= 2 ? sumSquares(a, meanA) / (n - 1) : NaN;
  const vb = m >= 2 ? sumSquares(b, meanB) / (m - 1) : NaN;
  const wa = va / n;
  const wb = vb / m;
  const s = wa + wb;
  const pooledSd = Math.sqrt(((n - 1) * va + (m - 1) * vb) / (n + m - 2));
  const d = pooledSd > 0 ? diff / pooledSd : NaN;
  const sized = n >= 2 && m >= 2;
  if (sized && s > 0) {
    const t = diff / Math.sqrt(s);
    // Welch–Satterthwaite written with the shares wa/s and wb/s: the same value as
    // s² / (wa²/(n−1) + wb²/(m−1)), but tiny variances cannot underflow it into 0/0.
    const ra = wa / s;
    const rb = wb / s;
    const df = 1 / ((ra * ra) / (n - 1) + (rb * rb) / (m - 1));
    return { t, df, p: studentTwoSidedP(t, df), diff, d };
  }
  // Without spread the t statistic is undefined, yet two constant samples are plainly
  // equal or plainly different.
  let p = NaN;
  if (sized && s === 0) p = diff === 0 ? 1 : 0;
  return { t: NaN, df: NaN, p, diff, d };
}

export function oneWayAnova(samples: readonly (readonly number[])[]): AnovaResult {
  const offset = offsetOf(samples.flat());
  const groups = samples.filter((g) => g.length > 0).map((g) => shiftBy(g, offset));
  const k = groups.length;
  const all = groups.flat();
  const total = all.length;
  const grand = mean(all);
  let ssb = 0;
  let ssw = 0;
  for (const g of groups) {
    const m = mean(g);
    ssb += g.length * (m - grand) * (m - grand);
    ssw += sumSquares(g, m);
  }
  const df1 = k - 1;
  const df2 = total - k;
  if (df1 < 1 || df2 < 1) return { f: NaN, df1, df2, p: NaN, eta2: NaN };
  let f: number;
  if (ssw > 0) f = ssb / df1 / (ssw / df2);
  else f = ssb > 0 ? Infinity : NaN;
  const p = f === Infinity ? 0 : fUpperP(f, df1, df2);
  const eta2 = ssb + ssw > 0 ? ssb / (ssb + ssw) : NaN;
  return { f, df1, df2, p, eta2 };
}

export function holmAdjust(pValues: readonly number[]): number[] {
  const out = pValues.map(() => NaN);
  // Array.prototype.sort is stable, so equal p values keep their order.
  const finite = pValues
    .map((p, index) => ({ p, index }))
    .filter(({ p }) => Number.isFinite(p))
    .sort((x, y) => x.p - y.p);
  const n = finite.length;
  let running = 0;
  finite.forEach(({ p, index }, rank) => {
    running = Math.min(1, Math.max(running, (n - rank) * p));
    out[index] = running;
  });
  return out;
}

export function pairwiseWelch(samples: readonly (readonly number[])[], reference: number | null): PairwiseResult[] {
  const pairs: { a: number; b: number; result: WelchResult }[] = [];
  for (let r = 0; r < samples.length; r++) {
    for (let i = r + 1; i < samples.length; i++) {
      if (reference !== null && r !== reference && i !== reference) continue;
      const [a, b] = reference !== null && r === reference ? [i, r] : [r, i];
      pairs.push({ a, b, result: welchTest(samples[a], samples[b]) });
    }
  }
  const adjusted = holmAdjust(pairs.map((pair) => pair.result.p));
  return pairs.map(({ a, b, result }, k) => ({ ...result, a, b, pAdj: adjusted[k] }));
}

function decimalComma(value: number, decimals: number): string {
  return value.toFixed(decimals).replace('.', ',');
}

export function formatP(p: number): string {
  if (!Number.isFinite(p)) return 'p = –';
  if (p < 0.001) return 'p < 0,001';
  return `p = ${decimalComma(p, p < 0.1 ? 3 : 2)}`;
}

export function significanceStars(p: number): string {
  if (!Number.isFinite(p)) return '';
  if (p < 0.001) return '***';
  if (p < 0.01) return '**';
  if (p < 0.05) return '*';
  return 'ns';
}
