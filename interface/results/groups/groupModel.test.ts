import { describe, expect, it } from 'vitest';
import { groupStats, welchTest, type ExperimentalUnit, type GroupStats } from '../stats';
import { img } from '../summary/testFixtures.testkit';
import {
  adjustedPText,
  availableFields,
  defaultGroupField,
  formatAdaptive,
  groupChartLayout,
  groupWarnings,
  metricOptions,
  referenceOf,
  replicateEnabled,
  tTestTexts,
} from './groupModel';

const units = (values: number[], images = 1): ExperimentalUnit[] =>
  values.map((value, i) => ({ id: String(i), value, images: Array.from({ length: images }, () => img(`i${i}`)) }));
const group = (key: string, values: number[], skipped = 0): GroupStats => groupStats(key, units(values), skipped);

describe('fields and metrics', () => {
  const summary = {
    rows: [
      { image: img('1', { meta: { Condición: 'A', Réplica: '1' } }), counts: {}, total: 0 },
      { image: img('2', { meta: { Condición: 'B', Réplica: '1' } }), counts: {}, total: 0 },
    ],
  };

  it('offers only fields with values and groups by the first varied one that is not the replicate', () => {
    const fields = availableFields({ metaFields: ['Réplica', 'Tiempo', 'Condición'] }, summary);
    expect(fields).toEqual(['Réplica', 'Condición']);
    expect(defaultGroupField(fields, 'Réplica', summary)).toBe('Condición');
    expect(replicateEnabled('Réplica', summary)).toBe(false);
  });

  it('lists densities only with a calibrated image and never the synthetic "Sin etiqueta"', () => {
    const labels = [
      { id: 'l1', name: 'Viva', color: '', description: '' },
      { id: '__none__', name: 'Sin etiqueta', color: '', description: '' },
    ];
    expect(metricOptions(labels, false).map((m) => m.title)).toEqual(['Total de células', 'Células «Viva»', '% «Viva»']);
    expect(metricOptions(labels, true).map((m) => m.key)).toEqual(['total', 'label:l1', 'pct:l1', 'density:', 'density:l1']);
  });

  it.each([
    { name: 'a chosen key still present', keys: ['A', 'Control', 'B'], chosen: 'B', ref: 2 },
    { name: 'the control found by name', keys: ['A', 'Control', 'B'], chosen: null, ref: 1 },
    { name: 'a chosen key that left', keys: ['A', 'B'], chosen: 'C', ref: 0 },
    { name: 'all against all with three groups', keys: ['A', 'B', 'C'], chosen: '__all__', ref: 'all' },
    { name: 'all against all needs three groups', keys: ['A', 'DMSO'], chosen: '__all__', ref: 1 },
  ])('reference: $name', ({ keys, chosen, ref }) => {
    expect(referenceOf(keys, chosen)).toBe(ref);
  });
});

describe('warnings, in their order', () => {
  const base = { field: 'Condición', unit: 'image' as const, replicatesAvailable: false, metric: { kind: 'total' as const } };
  it.each([
    {
      name: 'one group',
      groups: [group('A', [1, 2, 3, 4, 5, 6, 7, 8])],
      missing: null,
      opts: {},
      first: ['Hace falta al menos dos valores distintos de «Condición» para comparar.'],
    },
    {
      name: 'small and unbalanced groups with replicates loaded',
      groups: [group('A', [1, 2]), group('B', [1, 2, 3, 4])],
      missing: null,
      opts: { replicatesAvailable: true },
      first: [
        'Hay grupos con menos de 3 imágenes: las pruebas tienen muy poca potencia y el desvío es poco confiable.',
        'Los grupos tienen tamaños muy distintos; Welch lo tolera, pero conviene equilibrar.',
        'Cada imagen se cuenta como un dato independiente, pero hay réplicas cargadas. Si varias fotos vienen del mismo pocillo o preparado, usá la unidad «Réplica» para no inflar la significancia (pseudorreplicación).',
        'Con pocos datos por grupo no se puede comprobar la normalidad; interpretá los p con cautela.',
      ],
    },
    {
      name: 'images without a value and uncalibrated ones',
      groups: [group('A', [1, 2, 3, 4, 5, 6, 7, 8], 2), group('B', [1, 2, 3, 4, 5, 6, 7, 8], 1)],
      missing: groupStats('(sin valor)', units([4, 5], 2), 9),
      opts: { metric: { kind: 'density' as const } },
      first: ['4 imágenes sin «Condición» quedan fuera de la comparación.', '3 imágenes sin calibrar no tienen densidad y quedan fuera.'],
    },
    {
      name: 'replicate units are named as such',
      groups: [group('A', [1, 2, 3, 4, 5, 6, 7, 8]), group('B', [1])],
      missing: null,
      opts: { unit: 'replicate' as const },
      first: [
        'Hay grupos con menos de 3 réplicas: las pruebas tienen muy poca potencia y el desvío es poco confiable.',
        'Los grupos tienen tamaños muy distintos; Welch lo tolera, pero conviene equilibrar.',
      ],
    },
  ])('$name', ({ groups, missing, opts, first }) => {
    expect(groupWarnings({ groups, missing }, { ...base, ...opts })).toEqual(first);
  });
});

describe('texts', () => {
  it('writes the t test with the other group first', () => {
    const control = group('Control', [4, 5, 6]);
    const treated = group('Tratado', [1, 2, 3]);
    const texts = tTestTexts(welchTest(treated.values, control.values), treated, control, { kind: 'total' });
    expect(texts.headline).toBe('La diferencia entre Tratado y Control es significativa (p = 0,021)');
    expect(texts.lines).toEqual(['Tratado − Control = -3,0 células (-60,0 %) · t de Welch: t(4,00) = -3,67 · d de Cohen = -3,00']);
  });

  it('omits the change against a reference whose mean is 0', () => {
    const zero = group('Control', [0, 0, 0]);
    const other = group('X', [1, 2, 3]);
    expect(tTestTexts(welchTest(other.values, zero.values), other, zero, { kind: 'pct', labelId: 'l' }).lines[0]).toMatch(
      /^X − Control = 2,0 % · t de Welch/,
    );
  });

  it.each([
    [1234.5, '1.235'],
    [12.34, '12,3'],
    [1.234, '1,23'],
    [2, '2,0'],
    [NaN, '–'],
  ])('adaptive %d → %s', (x, text) => {
    expect(formatAdaptive(x)).toBe(text);
  });

  it.each([
    [0.0123, '= 0,012'],
    [0.0004, '< 0,001'],
    [0.5, '= 0,50'],
  ])('adjusted p %d → %s', (p, text) => {
    expect(adjustedPText(p)).toBe(text);
  });
});

describe('chart', () => {
  it('scales to the largest unit value or mean plus error and spreads equal values', () => {
    const layout = groupChartLayout(200, [group('A', [2, 2, 9]), group('B', [4, 4])], 'sd');
    expect(layout.width).toBe(280);
    expect(layout.ticks).toEqual([0, 5, 10]);
    expect(layout.barWidth).toBe(56);
    const shifts = [0, 1, 2].map(layout.jitter);
    expect(new Set(shifts).size).toBe(3);
    expect(Math.max(...shifts.map(Math.abs))).toBeLessThanOrEqual(56 * 0.35);
  });

  it('keeps a positive axis with no data', () => {
    expect(groupChartLayout(400, [group('A', [])], 'sem').ticks.length).toBeGreaterThan(1);
  });
});
