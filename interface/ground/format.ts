// es-AR formatting. ICU versions differ between Node, Chromium and WebKitGTK, so every
// formatter states its options instead of relying on the locale's defaults.

const LOCALE = 'es-AR';
const DASH = '–';

const intFormat = new Intl.NumberFormat(LOCALE, { maximumFractionDigits: 0, useGrouping: true });
const oneDecimalFormat = new Intl.NumberFormat(LOCALE, {
  minimumFractionDigits: 1,
  maximumFractionDigits: 1,
  useGrouping: true,
});
const dateFormat = new Intl.DateTimeFormat(LOCALE, { day: '2-digit', month: 'short', year: 'numeric' });
const dateTimeFormat = new Intl.DateTimeFormat(LOCALE, {
  day: '2-digit',
  month: 'short',
  hour: '2-digit',
  minute: '2-digit',
  hourCycle: 'h23',
});
const timeFormat = new Intl.DateTimeFormat(LOCALE, { hour: '2-digit', minute: '2-digit', hourCycle: 'h23' });
const fullDateTimeFormat = new Intl.DateTimeFormat(LOCALE, {
  day: '2-digit',
  month: '2-digit',
  year: 'numeric',
  hour: '2-digit',
  minute: '2-digit',
  second: '2-digit',
  hourCycle: 'h23',
});

export function formatInt(n: number): string {
  return intFormat.format(n);
}

export function formatOneDecimal(n: number): string {
  return Number.isFinite(n) ? oneDecimalFormat.format(n) : DASH;
}

export function formatPercent(fraction: number): string {
  return Number.isFinite(fraction) ? `${oneDecimalFormat.format(fraction * 100)} %` : DASH;
}

export function formatDate(t: number): string {
  return dateFormat.format(t);
}

export function formatDateTime(t: number): string {
  return dateTimeFormat.format(t);
}

/** Date and time to the second, on the 24-hour clock: "15/12/2026, 13:54:44". */
export function formatFullDateTime(t: number): string {
  return fullDateTimeFormat.format(t);
}

export function formatTime(t: number): string {
  return timeFormat.format(t);
}

export function formatRelativeTime(t: number, now: number = Date.now()): string {
  const m = Math.round((now - t) / 60000);
  if (m < 1) return 'recién';
  if (m < 60) return `hace ${m} min`;
  const h = Math.round(m / 60);
  if (h < 24) return `hace ${h} h`;
  const d = Math.round(h / 24);
  if (d < 7) return d === 1 ? 'ayer' : `hace ${d} días`;
  return formatDate(t);
}

export function formatDuration(ms: number): string {
  if (!Number.isFinite(ms) || ms <= 0) return DASH;
  const s = Math.round(ms / 1000);
  if (s < 60) return `${s} s`;
  const m = Math.floor(s / 60);
  if (m < 60) return `${m} min ${s % 60} s`;
  return `${Math.floor(m / 60)} h ${m % 60} min`;
}

/**
 * The number with the form that agrees with it: "1 imagen", "3 imágenes". A form holding
 * "{n}" (in either form) takes the number there or nowhere, so a verb or an article can agree too:
 * pluralize(n, 'Se borra {n} imagen', 'Se borran {n} imágenes').
 */
export function pluralize(count: number, singular: string, plural: string): string {
  const form = count === 1 ? singular : plural;
  const n = formatInt(count);
  // Either form holding "{n}" makes both phrases: "Se borra su imagen" needs no number.
  return singular.includes('{n}') || plural.includes('{n}') ? form.replace('{n}', n) : `${n} ${form}`;
}

export function clamp(value: number, low: number, high: number): number {
  return Math.min(high, Math.max(low, value));
}

/**
 * What every sum of a statistic subtracts first: values that share a large offset
 * (timestamps, densities per square metre, 1e15-scale counts) keep their low digits only
 * when the offset is taken away before summing. The first value serves when it is finite.
 */
export function offsetOf(values: readonly number[]): number {
  const first = values[0];
  return Number.isFinite(first) ? first : 0;
}

export function mean(values: readonly number[]): number {
  if (values.length === 0) return NaN;
  const shift = offsetOf(values);
  let sum = 0;
  for (const v of values) sum += v - shift;
  return shift + sum / values.length;
}

export function sampleSd(values: readonly number[]): number {
  if (values.length < 2) return NaN;
  const shift = offsetOf(values);
  let sum = 0;
  for (const v of values) sum += v - shift;
  const m = sum / values.length;
  let sq = 0;
  for (const v of values) sq += (v - shift - m) * (v - shift - m);
  return Math.sqrt(sq / (values.length - 1));
}

export function userInitials(user: { name?: string | null; email?: string | null }): string {
  const source = user.name || user.email || '?';
  return source
    .split(/[\s@.]+/)
    .filter(Boolean)
    .slice(0, 2)
    .map((piece) => piece[0].toUpperCase())
    .join('');
}
