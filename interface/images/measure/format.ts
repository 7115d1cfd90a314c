// es-AR texts of measured values. The decimals follow the size of the number so that
// small cells keep their precision and large densities do not show noise.

import { validPixelSize } from './calibration';

const DASH = '–';
const LOCALE = 'es-AR';

const fixed = (digits: number) => new Intl.NumberFormat(LOCALE, { minimumFractionDigits: digits, maximumFractionDigits: digits, useGrouping: true });
const FORMATS = { d0: fixed(0), d1: fixed(1), d2: fixed(2) };
const SMALL = new Intl.NumberFormat(LOCALE, { minimumFractionDigits: 2, maximumFractionDigits: 4, useGrouping: true });
const PIXEL_SIZE = new Intl.NumberFormat(LOCALE, { minimumFractionDigits: 0, maximumFractionDigits: 4, useGrouping: true });

export function formatMeasure(x: number): string {
  if (!Number.isFinite(x)) return DASH;
  const a = Math.abs(x);
  if (a >= 100) return FORMATS.d0.format(x);
  if (a >= 10) return FORMATS.d1.format(x);
  if (a >= 1) return FORMATS.d2.format(x);
  return SMALL.format(x);
}

const withUnit = (unit: string) => (x: number) => (Number.isFinite(x) ? `${formatMeasure(x)} ${unit}` : DASH);

export const formatUm = withUnit('µm');
export const formatUm2 = withUnit('µm²');
export const formatDensity = withUnit('cél/mm²');

export const UNCALIBRATED = 'Sin calibrar';

export function formatPixelSize(v: number | null | undefined): string {
  const size = validPixelSize(v);
  return size === null ? UNCALIBRATED : `${PIXEL_SIZE.format(size)} µm/px`;
}
