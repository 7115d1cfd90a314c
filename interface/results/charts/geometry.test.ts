import { describe, expect, it } from 'vitest';
import {
  axisScale,
  barLength,
  binText,
  countHistogramLayout,
  cutName,
  diameterBins,
  differenceText,
  imageBarsLayout,
  labelBarsLayout,
  labelStride,
  pairedBarsLayout,
  signedPercent,
  signedText,
  trendOf,
} from './geometry';

describe('axis scaling', () => {
  it.each([
    { name: 'totals up to 7', largest: 7, minStep: 0, ticks: [0, 2, 4, 6, 8] },
    { name: 'nothing at all still spans one', largest: 0, minStep: 0, ticks: [0, 0.5, 1] },
    { name: 'a histogram bin of one, step at least 1', largest: 1, minStep: 1, ticks: [0, 1] },
    { name: 'a round largest value ends on it', largest: 1000, minStep: 0, ticks: [0, 500, 1000] },
    { name: 'just above a step adds a step', largest: 1001, minStep: 0, ticks: [0, 500, 1000, 1500] },
    { name: 'decimal steps stay round', largest: 0.7 * 10, minStep: 0, ticks: [0, 2, 4, 6, 8] },
    { name: 'large counts', largest: 123456, minStep: 0, ticks: [0, 50000, 100000, 150000] },
  ])('$name', ({ largest, minStep, ticks }) => {
    const axis = axisScale(largest, minStep);
    expect(axis.ticks).toEqual(ticks);
    expect(axis.max).toBe(ticks[ticks.length - 1]);
  });
});

describe('bar sizes', () => {
  it.each([
    { name: 'zero draws nothing', value: 0, max: 1000, area: 300, length: 0 },
    { name: '1 of 1000 still shows 2 px', value: 1, max: 1000, area: 300, length: 2 },
    { name: 'half the axis is half the area', value: 500, max: 1000, area: 300, length: 150 },
    { name: 'a full bar fills the area', value: 8, max: 8, area: 412, length: 412 },
    { name: 'not a number draws nothing', value: NaN, max: 10, area: 300, length: 0 },
  ])('$name', ({ value, max, area, length }) => {
    expect(barLength(value, max, area)).toBe(length);
  });

  it.each([
    { width: 600, nameWidth: 150, area: 354, height: 4 + 90 + 22 },
    { width: 300, nameWidth: 90, area: 114, height: 116 },
    { width: 100, nameWidth: 90, area: 40, height: 116 },
  ])('label bars in $width px', ({ width, nameWidth, area, height }) => {
    const layout = labelBarsLayout(width, [3, 7, 0]);
    expect([layout.nameWidth, layout.area, layout.height]).toEqual([nameWidth, area, height]);
    expect(layout.rowY(2)).toBe(64);
    expect(layout.length(7)).toBeCloseTo((7 / 8) * area, 9);
  });

  it('per-image parts lie end to end against the largest total', () => {
    const layout = imageBarsLayout(700, [10, 40], 2);
    expect([layout.nameWidth, layout.track, layout.height]).toEqual([170, 474, 48]);
    expect(layout.parts([10, 30])).toEqual([
      { x: 0, w: 118.5 },
      { x: 118.5, w: 355.5 },
    ]);
  });

  it('paired bars share one axis for both analyses', () => {
    const layout = pairedBarsLayout(500, [12, 30]);
    expect([layout.nameWidth, layout.area, layout.axis.max]).toEqual([130, 314, 30]);
    expect(layout.length(0)).toBe(0);
  });
});

describe('names', () => {
  it.each([
    { name: 'a 25-character label', text: 'Linfocitos T activados xx', limit: 20, shown: 'Linfocitos T activa…' },
    { name: 'exactly the limit stays whole', text: '12345678901234567890', limit: 20, shown: '12345678901234567890' },
    { name: 'per-image names past 26', text: 'campo_de_control_numero_0012.png', limit: 26, shown: 'campo_de_control_numero_0…' },
    { name: 'code points are never split', text: '🧫'.repeat(16), limit: 14, shown: `${'🧫'.repeat(13)}…` },
  ])('$name', ({ text, limit, shown }) => {
    expect(cutName(text, limit)).toBe(shown);
  });
});

describe('histograms', () => {
  it.each([
    { name: '11 bins in a 250 px plot label every third column', columns: 11, plot: 250, room: 54, k: 3 },
    { name: 'few bins label every column', columns: 4, plot: 600, room: 54, k: 1 },
    { name: 'a plot narrower than one label', columns: 5, plot: 40, room: 50, k: 5 },
  ])('$name', ({ columns, plot, room, k }) => {
    expect(labelStride(columns, plot, room)).toBe(k);
  });

  it('places columns and the y axis of the count histogram', () => {
    const layout = countHistogramLayout(284, [1, 0, 1]);
    expect([layout.left, layout.plotWidth, layout.top, layout.bottom]).toEqual([34, 246, 8, 166]);
    expect(layout.axis.ticks).toEqual([0, 1]);
    expect(layout.column).toBeCloseTo(82, 9);
    expect(layout.barWidth).toBe(64);
    expect(layout.centre(1)).toBeCloseTo(34 + 123, 9);
    expect(layout.y(1)).toBe(8);
  });

  it.each([
    { name: 'all diameters equal give one bin', series: [[[12, 12], [12]]], start: 10, step: 5, counts: [[3]] },
    {
      name: 'two labels stack in their bins',
      series: [[[4.2, 5.1], [9.9]], [[6, 7.5]]],
      start: 4,
      step: 2,
      counts: [
        [2, 0],
        [0, 2],
        [1, 0],
      ],
    },
    { name: 'no diameters, no bins', series: [[], [[]]], start: 0, step: 1, counts: [] },
  ])('$name', ({ series, start, step, counts }) => {
    expect(diameterBins(series)).toEqual({ start, step, counts });
  });

  it.each([
    { bin: { from: 0, to: 4 }, text: '0–4' },
    { bin: { from: 7, to: 7 }, text: '7' },
    { bin: { from: 1000, to: 1999 }, text: '1000–1999' },
  ])('bin label $text', ({ bin, text }) => {
    expect(binText(bin).replace(/\./g, '')).toBe(text);
  });
});

describe('signed numbers and the difference display', () => {
  it.each([
    { value: 12, text: '+12' },
    { value: -3, text: '−3' },
    { value: 0, text: '0' },
    { value: 1234, text: '+1.234' },
    { value: NaN, text: '–' },
    { value: Infinity, text: '–' },
  ])('signedText($value) = $text', ({ value, text }) => {
    expect(signedText(value)).toBe(text);
  });

  it.each([
    { name: 'growth with its share', value: 5, fraction: 0.125, text: '+5 (+12,5 %)', trend: 'up' },
    { name: 'a fall', value: -40, fraction: -0.4, text: '−40 (−40,0 %)', trend: 'down' },
    { name: 'from nothing the share is unknown', value: 7, fraction: NaN, text: '+7 (–)', trend: 'up' },
    { name: 'no change', value: 0, fraction: 0, text: '0 (0,0 %)', trend: 'flat' },
    { name: 'without a share', value: -2, fraction: undefined, text: '−2', trend: 'down' },
  ])('$name', ({ value, fraction, text, trend }) => {
    expect(differenceText(value, fraction)).toBe(text);
    expect(trendOf(value)).toBe(trend);
  });

  it('formats other units with the given formatter', () => {
    expect(signedText(-2.25, (n) => n.toFixed(1).replace('.', ','))).toBe('−2,3');
    expect(signedPercent(0.5)).toBe('+50,0 %');
  });
});
