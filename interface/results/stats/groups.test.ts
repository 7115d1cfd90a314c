import { describe, expect, it } from 'vitest';
import type { AnalysisImage } from '../../projects/types';
import {
  type GroupStats,
  type Metric,
  type StatsRow,
  MISSING_GROUP,
  chooseTest,
  crossTable,
  findControlIndex,
  groupRows,
  groupStats,
  metricKey,
  metricTitle,
  metricUnit,
  metricValue,
  parseMetricKey,
  pickGroupField,
} from './groups';

function image(id: string, meta: Record<string, string> = {}, extra: Partial<AnalysisImage> = {}): AnalysisImage {
  return { id, name: `${id}.png`, width: 1000, height: 500, status: 'done', detections: [], meta, ...extra };
}

function row(img: AnalysisImage, counts: Record<string, number>): StatsRow {
  return { image: img, counts, total: Object.values(counts).reduce((s, c) => s + c, 0) };
}

function group(key: string, values: number[]): GroupStats {
  return groupStats(
    key,
    values.map((value, i) => ({ id: `${key}${i}`, value, images: [] })),
    0,
  );
}

describe('metric keys', () => {
  it.each([
    { name: 'total', key: 'total', metric: { kind: 'total' } },
    { name: 'label', key: 'label:l1', metric: { kind: 'label', labelId: 'l1' } },
    { name: 'percentage', key: 'pct:l1', metric: { kind: 'pct', labelId: 'l1' } },
    { name: 'density of all cells', key: 'density:', metric: { kind: 'density' } },
    { name: 'density of a label', key: 'density:l2', metric: { kind: 'density', labelId: 'l2' } },
  ] as { name: string; key: string; metric: Metric }[])('$name', ({ key, metric }) => {
    expect(metricKey(metric)).toBe(key);
    expect(parseMetricKey(key)).toEqual(metric);
  });

  it.each([
    { name: 'unknown', key: 'area' },
    { name: 'label without id', key: 'label:' },
  ])('rejects $name', ({ key }) => expect(parseMetricKey(key)).toBeNull());
});

describe('metricValue', () => {
  // 1000 × 500 px at 2 µm/px is 2 mm × 1 mm = 2 mm².
  const calibrated = row(image('c', {}, { pixelSizeUm: 2 }), { l1: 30, l2: 10 });
  const plain = row(image('p'), { l1: 30, l2: 10 });
  const empty = row(image('e'), { l1: 0 });
  it.each([
    { name: 'total', r: plain, metric: { kind: 'total' }, project: null, want: 40 },
    { name: 'label count', r: plain, metric: { kind: 'label', labelId: 'l2' }, project: null, want: 10 },
    { name: 'absent label counts 0', r: plain, metric: { kind: 'label', labelId: 'zz' }, project: null, want: 0 },
    { name: 'percentage', r: plain, metric: { kind: 'pct', labelId: 'l1' }, project: null, want: 75 },
    { name: 'percentage of no cells', r: empty, metric: { kind: 'pct', labelId: 'l1' }, project: null, want: NaN },
    { name: 'density of all cells', r: calibrated, metric: { kind: 'density' }, project: null, want: 20 },
    { name: 'density of a label', r: calibrated, metric: { kind: 'density', labelId: 'l2' }, project: null, want: 5 },
    { name: 'project calibration', r: plain, metric: { kind: 'density' }, project: { pixelSizeUm: 1 }, want: 80 },
    { name: 'image calibration wins', r: calibrated, metric: { kind: 'density' }, project: { pixelSizeUm: 1 }, want: 20 },
    { name: 'uncalibrated', r: plain, metric: { kind: 'density' }, project: null, want: NaN },
    { name: 'invalid calibration', r: plain, metric: { kind: 'density' }, project: { pixelSizeUm: -1 }, want: NaN },
  ] as { name: string; r: StatsRow; metric: Metric; project: { pixelSizeUm?: number } | null; want: number }[])(
    '$name',
    ({ r, metric, project, want }) => {
      const v = metricValue(r, metric, project);
      if (Number.isNaN(want)) expect(v).toBeNaN();
      else expect(v).toBeCloseTo(want, 10);
    },
  );
});

describe('metricTitle and metricUnit', () => {
  const labels = [{ id: 'l1', name: 'Vivas' }];
  it.each([
    { name: 'total', metric: { kind: 'total' }, title: 'Total de células', unit: 'células' },
    { name: 'label', metric: { kind: 'label', labelId: 'l1' }, title: 'Células «Vivas»', unit: 'células' },
    { name: 'missing label', metric: { kind: 'label', labelId: 'x' }, title: 'Células «?»', unit: 'células' },
    { name: 'percentage', metric: { kind: 'pct', labelId: 'l1' }, title: '% «Vivas»', unit: '%' },
    { name: 'density', metric: { kind: 'density' }, title: 'Densidad (cél/mm²)', unit: 'cél/mm²' },
    { name: 'label density', metric: { kind: 'density', labelId: 'l1' }, title: 'Densidad «Vivas» (cél/mm²)', unit: 'cél/mm²' },
  ] as { name: string; metric: Metric; title: string; unit: string }[])('$name', ({ metric, title, unit }) => {
    expect(metricTitle(metric, labels)).toBe(title);
    expect(metricUnit(metric)).toBe(unit);
  });
});

describe('findControlIndex', () => {
  it.each([
    { name: 'vehicle with accent', keys: ['Tratado', 'Vehículo DMSO'], want: 1 },
    { name: 'none matches', keys: ['A', 'B'], want: 0 },
    { name: 'case-insensitive, anywhere', keys: ['Droga X', 'Droga Y', 'CTRL negativo'], want: 2 },
    { name: 'the first match wins', keys: ['LPS', 'PBS', 'Control'], want: 1 },
    { name: 'sin tratamiento', keys: ['Dosis alta', 'Sin tratamiento'], want: 1 },
    { name: 'empty list', keys: [], want: 0 },
  ])('$name', ({ keys, want }) => expect(findControlIndex(keys)).toBe(want));
});

describe('pickGroupField', () => {
  const fields = ['Condición', 'Réplica', 'Tiempo'];
  it.each([
    {
      name: 'prefers a field that is not the replicate',
      images: [image('a', { Condición: 'A', Réplica: '1' }), image('b', { Condición: 'B', Réplica: '2' })],
      want: 'Condición',
    },
    {
      name: 'falls back to the replicate field',
      images: [image('a', { Réplica: '1' }), image('b', { Réplica: '2' })],
      want: 'Réplica',
    },
    {
      name: 'none with a single value',
      images: [image('a', { Condición: 'A' }), image('b', { Condición: 'A' })],
      want: null,
    },
    {
      name: 'only done images count',
      images: [image('a', { Condición: 'A' }), image('b', { Condición: 'B' }, { status: 'pending' })],
      want: null,
    },
  ])('$name', ({ images, want }) => expect(pickGroupField({ images }, fields)).toBe(want));
});

describe('groupStats', () => {
  it('describes its units', () => {
    const g = group('A', [4, 1, 3, 2]);
    expect(g).toMatchObject({ key: 'A', values: [4, 1, 3, 2], n: 4, mean: 2.5, median: 2.5, min: 1, max: 4, skipped: 0 });
    expect(g.sd).toBeCloseTo(1.2909944487358056, 12);
    expect(g.sem).toBeCloseTo(1.2909944487358056 / 2, 12);
  });

  it('is NaN throughout when empty', () => {
    const g = groupStats('A', [], 3);
    expect(g.n).toBe(0);
    expect(g.skipped).toBe(3);
    for (const v of [g.mean, g.sd, g.sem, g.median, g.min, g.max]) expect(v).toBeNaN();
  });
});

describe('groupRows', () => {
  const total: Metric = { kind: 'total' };

  it('groups by the field in natural order and sets the images without a value apart', () => {
    const rows = [
      row(image('1', { Dosis: '10' }), { l: 5 }),
      row(image('2', { Dosis: '2' }), { l: 7 }),
      row(image('3', {}), { l: 9 }),
      row(image('4', { Dosis: '10' }), { l: 3 }),
    ];
    const r = groupRows({ rows }, null, { field: 'Dosis', metric: total, unit: 'image', replicateField: null });
    expect(r.groups.map((g) => [g.key, g.values])).toEqual([
      ['2', [7]],
      ['10', [5, 3]],
    ]);
    expect(r.groups[1].units.map((u) => u.id)).toEqual(['1', '4']);
    expect(r.missing?.key).toBe(MISSING_GROUP);
    expect(r.missing?.values).toEqual([9]);
  });

  it.each([
    {
      name: 'replicates averaged, an image without replicate alone',
      unit: 'replicate',
      replicateField: 'Réplica',
      want: [
        { id: 'A/(imagen x.png)', replicate: '(imagen x.png)', value: 40, images: ['x'] },
        { id: 'A/1', replicate: '1', value: 15, images: ['a', 'b'] },
        { id: 'A/2', replicate: '2', value: 30, images: ['c'] },
      ],
    },
    {
      name: 'no replicate field means image units',
      unit: 'replicate',
      replicateField: null,
      want: [
        { id: 'b', value: 20, images: ['b'] },
        { id: 'c', value: 30, images: ['c'] },
        { id: 'a', value: 10, images: ['a'] },
        { id: 'x', value: 40, images: ['x'] },
      ],
    },
  ] as const)('$name', ({ unit, replicateField, want }) => {
    const rows = [
      row(image('b', { C: 'A', Réplica: '1' }), { l: 20 }),
      row(image('c', { C: 'A', Réplica: '2' }), { l: 30 }),
      row(image('a', { C: 'A', Réplica: '1' }), { l: 10 }),
      row(image('x', { C: 'A' }), { l: 40 }),
    ];
    const r = groupRows({ rows }, null, { field: 'C', metric: total, unit, replicateField });
    const units = r.groups[0].units.map((u) => ({ ...u, images: u.images.map((i) => i.id).sort() }));
    expect(units).toEqual(want);
  });

  it('counts images without a density as skipped', () => {
    const rows = [
      row(image('1', { C: 'A' }), { l: 5 }),
      row(image('2', { C: 'A' }), { l: 5 }),
      row(image('3', { C: 'B' }, { pixelSizeUm: 1 }), { l: 5 }),
      row(image('4', { C: 'B' }), { l: 5 }),
    ];
    const r = groupRows({ rows }, null, { field: 'C', metric: { kind: 'density' }, unit: 'image', replicateField: null });
    expect(r.groups.map((g) => ({ key: g.key, n: g.n, skipped: g.skipped }))).toEqual([
      { key: 'A', n: 0, skipped: 2 },
      { key: 'B', n: 1, skipped: 1 },
    ]);
    expect(r.missing).toBeNull();
  });
});

describe('chooseTest', () => {
  const a = group('A', [1, 2, 3]);
  const b = group('B', [4, 5, 6]);
  const c = group('C', [7, 8, 9.5]);

  it.each([
    { name: 'one group', groups: [a], reference: 0 },
    { name: 'a group of one', groups: [a, group('B', [4])], reference: 0 },
    { name: 'an empty group among three', groups: [a, b, group('C', [])], reference: 'all' },
  ] as { name: string; groups: GroupStats[]; reference: number | 'all' }[])('none: $name', ({ groups, reference }) => {
    expect(chooseTest(groups, reference)).toEqual({ kind: 'none' });
  });

  it.each([
    { name: 'reference 0 makes diff B − A', reference: 0, diff: 3 },
    { name: 'reference 1 makes diff A − B', reference: 1, diff: -3 },
    { name: '"all" takes the second group as reference', reference: 'all', diff: -3 },
  ] as { name: string; reference: number | 'all'; diff: number }[])('t: $name', ({ reference, diff }) => {
    const choice = chooseTest([a, b], reference);
    if (choice.kind !== 't') throw new Error(`expected a t test, got ${choice.kind}`);
    expect(choice.welch.diff).toBe(diff);
    expect(choice.welch.p).toBeCloseTo(0.0213116411287567, 10);
  });

  it.each([
    {
      name: 'against the reference',
      reference: 2,
      pairs: [
        [0, 2],
        [1, 2],
      ],
    },
    {
      name: 'all against all',
      reference: 'all',
      pairs: [
        [0, 1],
        [0, 2],
        [1, 2],
      ],
    },
  ] as { name: string; reference: number | 'all'; pairs: number[][] }[])('anova: $name', ({ reference, pairs }) => {
    const choice = chooseTest([a, b, c], reference);
    if (choice.kind !== 'anova') throw new Error(`expected an ANOVA, got ${choice.kind}`);
    expect(choice.anova.f).toBeCloseTo(23.883720930232553, 9);
    expect(choice.anova.p).toBeCloseTo(0.00138961863247289, 12);
    expect(choice.pairs.map((p) => [p.a, p.b])).toEqual(pairs);
  });
});

describe('crossTable', () => {
  const rows = [
    row(image('1', { C: 'A', T: '24 h' }), { l: 10 }),
    row(image('2', { C: 'A', T: '24 h' }), { l: 20 }),
    row(image('3', { C: 'B', T: '2 h' }), { l: 0 }),
    row(image('4', { C: 'A', T: '2 h' }), { l: 0 }),
    row(image('5', { C: 'B' }), { l: 7 }),
  ];
  const table = crossTable({ rows }, null, 'C', 'T', { kind: 'pct', labelId: 'l' });

  it('lists the values of each field in natural order', () => {
    expect(table.rows).toEqual(['A', 'B']);
    expect(table.columns).toEqual(['2 h', '24 h']);
  });

  it.each([
    { name: 'two values', r: 'A', c: '24 h', n: 2, mean: 100, sd: 0 },
    { name: 'a percentage of no cells is left out', r: 'B', c: '2 h', n: 0, mean: NaN, sd: NaN },
    { name: 'a cell whose only image has no cells', r: 'A', c: '2 h', n: 0, mean: NaN, sd: NaN },
    { name: 'an empty cell', r: 'B', c: '24 h', n: 0, mean: NaN, sd: NaN },
  ])('$name', ({ r, c, n, mean, sd }) => {
    const cell = table.cell(r, c);
    expect(cell.n).toBe(n);
    expect(cell.mean).toEqual(mean);
    expect(cell.sd).toEqual(sd);
  });

  it('computes mean and sample SD of a cell', () => {
    const counts = crossTable({ rows }, null, 'C', 'T', { kind: 'total' });
    expect(counts.cell('A', '24 h').mean).toBe(15);
    expect(counts.cell('A', '24 h').sd).toBeCloseTo(Math.SQRT2 * 5, 12);
    expect(counts.cell('A', '2 h')).toEqual({ n: 1, mean: 0, sd: NaN });
  });
});
