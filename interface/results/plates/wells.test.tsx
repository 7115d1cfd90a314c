import '../../app/storeForTests.testkit';
import { render, screen } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import type { AnalysisImage, Detection } from '../../projects/types';
import { signedInStore } from '../../experiment/testRig.testkit';
import { assignWell, setPlateFormat } from './plateActions';
import { PlateHeatmap } from './PlateHeatmap';
import { readWellInput } from './PlateView';
import {
  TOTAL_METRIC,
  assignWellsFromNames,
  formatWellValue,
  heatFraction,
  heatIntensity,
  inferPlateFormat,
  normalizeWellInput,
  wellFromFileName,
  wellMetricValue,
  wellStats,
} from './wells';

describe('well from a file name', () => {
  it.each([
    // The examples the plate rules give.
    ['r02c05f01p01-ch1.tiff', 'B05'],
    ['A1.jpg', 'A01'],
    ['sampleA1.jpg', null],
    ['B12x.jpg', null],
    ['well-h-11.tif', 'H11'],
    ['WELL P24', 'P24'],
    ['Well C3', 'C03'],
    ['well_b_07', 'B07'],
    ['well A25', null],
    ['img D - 4', 'D04'],
    ['plate1_B07_x', 'B07'],
    // The first pattern that matches decides, also when it falls outside the plate.
    ['r17c01_A01.png', null],
    ['well_Q1_B03', 'B03'],
    ['r2c30_B03', null],
    ['r17c01.png', null],
    ['r00c01', null],
    ['x_r2c3f', 'B03'],
    ['r2c3f7_r4c4', 'B03'],
    ['IMG_A1_2023.png', 'A01'],
    ['P24.png', 'P24'],
    ['Q01.png', null],
    ['A100.png', null],
    ['A007.png', 'A07'],
    ['only.a.dot.B03.png', 'B03'],
    ['', null],
    // ImageJ names each channel it splits "C1-…", "C2-…": these read as wells C01, C02.
    ['C1-MAX_cells.tif', 'C01'],
    ['C2-campo 3.tif', 'C02'],
  ])('%s → %s', (name, well) => expect(wellFromFileName(name)).toBe(well));

  it.each([
    ['b7', 'B07'],
    ['C-3', 'C03'],
    ['d 012', 'D12'],
    [' e_4 ', 'E04'],
    ['P24', 'P24'],
    ['Q1', null],
    ['A0', null],
    ['A25', null],
    ['AB1', null],
    ['', null],
    ['B--7', null],
  ])('typed %j → %s', (text, well) => expect(normalizeWellInput(text as string)).toBe(well));

  it('typing a well checks it against the plate', () => {
    expect(readWellInput('b7', 96)).toEqual({ well: 'B07' });
    expect(readWellInput('Q1', 96)).toEqual({ error: 'Pocillo inválido' });
    expect(readWellInput('H13', 96)).toEqual({ error: 'H13 no existe en una placa de 96' });
    expect(readWellInput('H13', 384)).toEqual({ well: 'H13' });
  });
});

const img = (name: string, over: Partial<AnalysisImage> = {}): AnalysisImage => ({
  id: name,
  name,
  width: 10,
  height: 10,
  status: 'pending',
  detections: [],
  ...over,
});

describe('plate format and wells from names', () => {
  it.each([
    [['A01', 'B02'], 96],
    [['A01', 'B02', 'I01'], 384],
    [['A01', 'A13'], 384],
    [[], 96],
  ])('%j → %d wells', (wells, format) => expect(inferPlateFormat(wells as string[])).toBe(format));

  it('a plate is inferred when at least half of the images carry a well', () => {
    const names = (withWell: number) => Array.from({ length: 10 }, (_, i) => img(i < withWell ? `B0${i + 1}.png` : `foto${i}.png`));
    expect(assignWellsFromNames(names(5)).format).toBe(96);
    expect(assignWellsFromNames(names(4)).format).toBeNull();
    expect(assignWellsFromNames([]).format).toBeNull();
  });

  it('reads only the images just added: a well taken away by hand stays away, a typed one is kept', () => {
    const images = [img('A01.png'), img('B01.png', { well: 'H12' }), img('C01.png'), img('D01.png')];
    const { images: out } = assignWellsFromNames(images, new Set(['C01.png', 'D01.png', 'B01.png']));
    expect(out.map((i) => i.well ?? null)).toEqual([null, 'H12', 'C01', 'D01']);
  });
});

const det = (labelId: string, deleted = false): Detection => ({
  id: labelId + Math.random(),
  shape: 'rect',
  x: 0,
  y: 0,
  w: 0.1,
  h: 0.1,
  labelId,
  source: 'ai',
  deleted,
});

describe('well statistics and the heat map', () => {
  const images = [
    img('a', { well: 'A01', status: 'done', detections: [det('l1'), det('l1'), det('l2'), det('l2', true)] }),
    img('b', { well: 'A01', status: 'error' }),
    img('c', { well: 'B02', status: 'done', detections: [det('l1')] }),
    img('d', { well: 'C03', status: 'pending' }),
    img('e', { well: 'D04', status: 'done', detections: [] }),
    img('f'),
  ];
  const stats = wellStats(images);

  it('counts live cells of done images per well and label', () => {
    const a01 = stats.get('A01')!;
    expect([a01.images.length, a01.done.length, a01.errors.length, a01.total, a01.byLabel]).toEqual([2, 1, 1, 3, { l1: 2, l2: 1 }]);
    expect([...stats.keys()]).toEqual(['A01', 'B02', 'C03', 'D04']);
    expect(wellMetricValue(a01, { kind: 'pct', labelId: 'l2' })).toBeCloseTo(1 / 3, 12);
    expect(wellMetricValue(a01, { kind: 'count', labelId: 'l9' })).toBe(0);
    expect(wellMetricValue(stats.get('C03'), TOTAL_METRIC)).toBeNull();
    expect(wellMetricValue(stats.get('D04'), { kind: 'pct', labelId: 'l1' })).toBeNull();
    expect(wellMetricValue(undefined, TOTAL_METRIC)).toBeNull();
    expect(formatWellValue({ kind: 'pct', labelId: 'l2' }, 0.25)).toBe('25,0 %');
    expect(formatWellValue(TOTAL_METRIC, null)).toBe('–');
  });

  it.each([
    { name: 'spread values', v: 5, min: 0, max: 10, out: 56 },
    { name: 'lowest', v: 0, min: 0, max: 10, out: 12 },
    { name: 'all equal and positive', v: 7, min: 7, max: 7, out: 100 },
    { name: 'all zero', v: 0, min: 0, max: 0, out: 12 },
  ])('intensity: $name → $out %', ({ v, min, max, out }) => expect(heatIntensity(heatFraction(v, min, max))).toBeCloseTo(out, 12));

  it('draws wells with images, pending wells without colour, empty wells disabled, and reads each well aloud', () => {
    const labels = [
      { id: 'l1', name: 'Viva', color: '#22d3ee', description: '' },
      { id: 'l2', name: 'Muerta', color: '#e879f9', description: '' },
    ];
    render(<PlateHeatmap format={96} stats={stats} metric={TOTAL_METRIC} labels={labels} selected={null} onSelect={() => undefined} />);
    expect(screen.getByRole('grid', { name: 'Placa de 96 pocillos' })).toBeTruthy();
    const a01 = screen.getByRole('button', { name: /^A01 ·/ });
    expect(a01.getAttribute('aria-label')).toBe('A01 · 2 imágenes, Total de células: 3, Total: 3 células, Viva: 2, Muerta: 1, 1 imagen con error');
    expect(a01.dataset.intensity).toBe('100.0');
    expect(screen.getByRole('button', { name: /^D04 ·/ }).dataset.intensity).toBe('12.0');
    const c03 = screen.getByRole('button', { name: /^C03 ·/ });
    expect(c03.getAttribute('aria-label')).toBe('C03 · 1 imagen, Total de células: –, Sin analizar');
    expect(c03.dataset.intensity).toBeUndefined();
    expect(screen.getByRole('button', { name: 'H12 · sin imágenes' })).toHaveProperty('disabled', true);
  });
});

describe('assigning wells', () => {
  const rig = (locked = false) =>
    signedInStore([{ plate: { format: 384 }, ...(locked ? { locked: { at: 1, by: 'x' } } : {}), images: [img('i1', { well: 'A01' }), img('i2')] }]);

  it('audits assigning and removing a well, not a format change nor a no-op', () => {
    const { get, a } = rig();
    expect(assignWell(get, 'a_1', 'i2', 'B07')).toBe(true);
    expect(assignWell(get, 'a_1', 'i2', 'B07')).toBe(false);
    expect(assignWell(get, 'a_1', 'i1', null)).toBe(true);
    setPlateFormat(get, 'a_1', 96);
    expect(a().plate).toEqual({ format: 96 });
    expect(a().images.map((i) => i.well ?? null)).toEqual([null, 'B07']);
    expect('well' in a().images[0]).toBe(false);
    expect(a().audit!.map((e) => [e.action, e.imageId, e.from, e.to])).toEqual([
      ['well', 'i2', '—', 'B07'],
      ['well', 'i1', 'A01', '—'],
    ]);
  });

  it('a locked analysis keeps its wells and its plate', () => {
    const { get, a } = rig(true);
    const before = a();
    expect(assignWell(get, 'a_1', 'i2', 'B07')).toBe(false);
    setPlateFormat(get, 'a_1', 96);
    expect(a()).toBe(before);
  });
});
