// Distributions evaluated directly, without tables or an outside package: Student's t and
// Fisher's F both reduce to the regularized incomplete beta function.

const LANCZOS = [
  0.9999999999998099, 676.5203681218851, -1259.1392167224028, 771.3234287776531, -176.6150291621406, 12.507343278686905, -0.13857109526572012,
  9.984369578019572e-6, 1.5056327351493116e-7,
];

const HALF_LN_2PI = 0.5 * Math.log(2 * Math.PI);

export function logGamma(x: number): number {
  // The Lanczos series loses accuracy below 0.5, so those arguments go through the reflection
  // formula; the absolute value keeps ln|Γ| defined where Γ is negative (−1 < x < 0, …).
  if (x < 0.5) return Math.log(Math.PI / Math.abs(Math.sin(Math.PI * x))) - logGamma(1 - x);
  const z = x - 1;
  let sum = LANCZOS[0];
  for (let r = 1; r <= 8; r++) sum += LANCZOS[r] / (z + r);
  const t = z + 7.5;
  return HALF_LN_2PI + (z + 0.5) * Math.log(t) - t + Math.log(sum);
}

const TINY = 1e-300;
const MAX_ITERATIONS = 300;
const EPSILON = 3e-14;

// Keeps Lentz's quotients away from zero, where a division would blow up to infinity.
function floor(v: number): number {
  return Math.abs(v) < TINY ? TINY : v;
}

export function betaContinuedFraction(a: number, b: number, x: number): number {
  let c = 1;
  let d = 1 / floor(1 - ((a + b) * x) / (a + 1));
  let h = d;
  for (let m = 1; m <= MAX_ITERATIONS; m++) {
    const m2 = 2 * m;
    const even = (m * (b - m) * x) / ((a - 1 + m2) * (a + m2));
    d = 1 / floor(1 + even * d);
    c = floor(1 + even / c);
    h *= d * c;
    const odd = (-(a + m) * (a + b + m) * x) / ((a + m2) * (a + 1 + m2));
    d = 1 / floor(1 + odd * d);
    c = floor(1 + odd / c);
    const delta = d * c;
    h *= delta;
    if (Math.abs(delta - 1) < EPSILON) break;
  }
  return h;
}

export function regularizedBeta(x: number, a: number, b: number): number {
  if (x <= 0) return 0;
  if (x >= 1) return 1;
  const front = Math.exp(logGamma(a + b) - logGamma(a) - logGamma(b) + a * Math.log(x) + b * Math.log(1 - x));
  // The continued fraction converges fast only on the side of the mean; the other side
  // comes from the symmetry I_x(a, b) = 1 − I_{1−x}(b, a).
  if (x < (a + 1) / (a + b + 2)) return (front * betaContinuedFraction(a, b, x)) / a;
  return 1 - (front * betaContinuedFraction(b, a, 1 - x)) / b;
}

export function studentTwoSidedP(t: number, df: number): number {
  if (!Number.isFinite(t) || !(df > 0)) return NaN;
  return regularizedBeta(df / (df + t * t), df / 2, 0.5);
}

export function fUpperP(f: number, df1: number, df2: number): number {
  if (!Number.isFinite(f) || f < 0 || !(df1 > 0) || !(df2 > 0)) return NaN;
  return regularizedBeta(df2 / (df2 + df1 * f), df2 / 2, df1 / 2);
}
