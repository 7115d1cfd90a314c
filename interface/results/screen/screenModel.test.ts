import { describe, expect, it } from 'vitest';
import type { Analysis, AuditEntry } from '../../projects/types';
import { formatDateTime } from '../../ground/format';
import { analysis, img } from '../summary/testFixtures.testkit';
import { summarizeAnalysis } from '../summary/summary';
import {
  NAME_COLUMN,
  TOTAL_COLUMN,
  cardColumns,
  logRows,
  moreCount,
  nextSort,
  pickShown,
  pickerDescription,
  resultAnalyses,
  resultsBanner,
  sortRows,
  type TableSort,
} from './screenModel';

const a = (id: string, extra: Partial<Analysis> = {}, done = true): Analysis =>
  analysis([img(`${id}-i`, { status: done ? 'done' : 'pending' })], { id, name: id, ...extra });

describe('the listed analyses', () => {
  const list = resultAnalyses([
    a('old', { startedAt: 100 }),
    a('running-without-done', { status: 'running', startedAt: 900 }, false),
    a('never-started', { createdAt: 500 }),
    a('new', { startedAt: 700 }),
  ]);

  it('keeps those with a done image, newest first by start or creation', () => {
    expect(list.map((x) => x.id)).toEqual(['new', 'never-started', 'old']);
  });

  it.each([
    { name: 'the chosen one', chosen: 'old', other: null, shown: 'old' },
    { name: 'the newest when the chosen one is gone', chosen: 'deleted', other: null, shown: 'new' },
    { name: 'B never repeats A', chosen: 'new', other: 'new', shown: 'never-started' },
    { name: 'B falls back past A', chosen: null, other: 'new', shown: 'never-started' },
  ])('shows $name', ({ chosen, other, shown }) => {
    expect(pickShown(list, chosen, other)?.id).toBe(shown);
  });

  it('describes an analysis in its picker', () => {
    const at = Date.UTC(2025, 2, 4, 15, 30);
    const described = { ...a('x', { startedAt: at, model: 'gpt-5' }), images: [img('1'), img('2'), img('3', { status: 'error' })] };
    expect(pickerDescription(described)).toBe(`${formatDateTime(at)} · 2 imágenes · gpt-5`);
    expect(pickerDescription({ ...described, model: undefined, startedAt: undefined, createdAt: at, images: [img('1')] })).toBe(
      `${formatDateTime(at)} · 1 imagen`,
    );
  });
});

describe('banners', () => {
  it.each([
    { name: 'running', status: 'running', pending: 4, text: 'Análisis en curso: los números se actualizan a medida que avanza.', go: false },
    {
      name: 'paused with 3 left',
      status: 'paused',
      pending: 3,
      text: 'Análisis pausado: 3 imágenes quedaron sin analizar y no se cuentan acá.',
      go: true,
    },
    {
      name: 'cancelled with 1 left',
      status: 'cancelled',
      pending: 1,
      text: 'Análisis cancelado: 1 imagen quedó sin analizar y no se cuentan acá.',
      go: false,
    },
    { name: 'paused with nothing left', status: 'paused', pending: 0, text: null, go: false },
    { name: 'done', status: 'done', pending: 0, text: null, go: false },
  ] as const)('$name', ({ status, pending, text, go }) => {
    const banner = resultsBanner(a('x', { status }), pending);
    expect(banner?.text ?? null).toBe(text);
    expect(banner?.goToAnalysis ?? false).toBe(go);
  });

  it.each([
    [1, 3],
    [4, 6],
    [5, 6],
    [12, 6],
  ])('%i labels give %i card columns', (labels, columns) => {
    expect(cardColumns(labels)).toBe(columns);
  });
});

describe('per-image table sorting', () => {
  const summary = summarizeAnalysis(
    analysis([
      img('a', { name: 'campo 10.png', detections: [] }),
      img('b', {
        name: 'campo 2.png',
        detections: Array.from({ length: 3 }, (_, i) => ({
          id: `d${i}`,
          shape: 'rect' as const,
          x: 0,
          y: 0,
          w: 0.1,
          h: 0.1,
          labelId: 'l1',
          source: 'ai' as const,
        })),
      }),
      img('c', { name: 'Campo 1.png', detections: [{ id: 'e', shape: 'rect', x: 0, y: 0, w: 0.1, h: 0.1, labelId: 'l1', source: 'ai' }] }),
    ]),
    [{ id: 'l1', name: 'Viva', color: '#fff', description: '' }],
  );
  const names = (sort: TableSort | null) => sortRows(summary.rows, sort).map((r) => r.image.name);

  it.each([
    { name: 'a count starts descending', from: null, column: TOTAL_COLUMN, to: { column: TOTAL_COLUMN, direction: 'desc' } },
    { name: 'a second click on it drops the sort', from: { column: TOTAL_COLUMN, direction: 'desc' }, column: TOTAL_COLUMN, to: null },
    { name: 'the name starts ascending', from: null, column: NAME_COLUMN, to: { column: NAME_COLUMN, direction: 'asc' } },
    {
      name: 'then turns descending',
      from: { column: NAME_COLUMN, direction: 'asc' },
      column: NAME_COLUMN,
      to: { column: NAME_COLUMN, direction: 'desc' },
    },
    { name: 'another column starts over', from: { column: NAME_COLUMN, direction: 'asc' }, column: 'l1', to: { column: 'l1', direction: 'desc' } },
  ] as const)('$name', ({ from, column, to }) => {
    expect(nextSort(from as TableSort | null, column)).toEqual(to);
  });

  it('orders names by Spanish rules with numbers as numbers, counts numerically, else keeps the summary order', () => {
    expect(names({ column: NAME_COLUMN, direction: 'asc' })).toEqual(['Campo 1.png', 'campo 2.png', 'campo 10.png']);
    expect(names({ column: TOTAL_COLUMN, direction: 'desc' })).toEqual(['campo 2.png', 'Campo 1.png', 'campo 10.png']);
    expect(names(null)).toEqual(['campo 10.png', 'campo 2.png', 'Campo 1.png']);
  });
});

describe('change log', () => {
  const entries: AuditEntry[] = Array.from({ length: 450 }, (_, i) => ({ action: i % 3 === 0 ? 'delete' : 'relabel', at: i, user: 'u' }));

  it('shows the newest first and filters by action', () => {
    expect(
      logRows(entries, null)
        .slice(0, 2)
        .map((e) => e.at),
    ).toEqual([449, 448]);
    expect(logRows(entries, 'delete').every((e) => e.action === 'delete')).toBe(true);
    expect(logRows(entries, 'delete')).toHaveLength(150);
  });

  it.each([
    [450, 200, 200],
    [450, 400, 50],
    [450, 600, 0],
  ])('%i rows with %i shown offer %i more', (total, shown, more) => {
    expect(moreCount(total, shown)).toBe(more);
  });
});
