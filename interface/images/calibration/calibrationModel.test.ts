import { describe, expect, it } from 'vitest';
import type { Analysis, AnalysisImage, Project, TrainingImage } from '../../projects/types';
import { testProject } from '../../projects/testProject.testkit';
import {
  badgeTitle,
  clearImagesPixelSize,
  currentImage,
  formatMicronsInput,
  imageLock,
  micronsError,
  parseMicrons,
  scopeImages,
  setImagesPixelSize,
  setProjectPixelSize,
} from './calibrationModel';

describe('parseMicrons', () => {
  it.each([
    { text: '0,325', want: 0.325 },
    { text: '0.325', want: 0.325 },
    { text: '  2 ', want: 2 },
    { text: ',5', want: 0.5 },
    { text: '5,', want: 5 },
    { text: '0', want: null },
    { text: '-1', want: null },
    { text: 'abc', want: null },
    { text: '', want: null },
    { text: '1.234,5', want: null },
    { text: '1,234.5', want: null },
    { text: '0,5 mm', want: null },
    { text: '1e-3', want: null },
    { text: 'Infinity', want: null },
  ])('"$text" → $want', ({ text, want }) => {
    expect(parseMicrons(text)).toBe(want);
  });

  it('says why a text is refused, and nothing for an empty field', () => {
    expect(micronsError('1.234,5')).toMatch(/sin separador de miles/);
    expect(micronsError('')).toBeNull();
    expect(micronsError('0,3')).toBeNull();
  });
});

describe('formatMicronsInput', () => {
  it.each([
    { v: 0.325, want: '0,325' },
    { v: 1234.5, want: '1234,5' },
    { v: 0.123456789, want: '0,123457' },
    { v: 2, want: '2' },
    { v: 0.00001234, want: '0,00001234' },
    { v: undefined, want: '' },
    { v: 0, want: '' },
  ])('$v → "$want"', ({ v, want }) => {
    expect(formatMicronsInput(v)).toBe(want);
    if (want) expect(parseMicrons(want)).toBeCloseTo(Number(v!.toPrecision(6)), 12);
  });
});

const img = (id: string, over: Partial<TrainingImage> = {}): TrainingImage => ({
  id,
  name: `${id}.png`,
  width: 100,
  height: 50,
  marks: [],
  addedAt: 0,
  ...over,
});
const aimg = (id: string, over: Partial<AnalysisImage> = {}): AnalysisImage => ({
  id,
  name: `${id}.png`,
  width: 100,
  height: 50,
  status: 'done',
  detections: [],
  ...over,
});
const analysis = (id: string, images: AnalysisImage[], locked = false): Analysis =>
  ({ id, name: `Lote ${id}`, createdAt: 0, status: 'done', images, ...(locked && { locked: { at: 1, by: 'ana' } }) }) as Analysis;

function project(): Project {
  return testProject({
    pixelSizeUm: 1,
    trainingImages: [img('img_a', { pixelSizeUm: 0.8 }), img('img_b', { pixelSizeUm: 0.5 }), img('img_s')],
    analyses: [analysis('a_open', [aimg('img_s'), aimg('img_x', { pixelSizeUm: 0.2 })]), analysis('a_lock', [aimg('img_s'), aimg('img_l')], true)],
  });
}

describe('record changes', () => {
  const sizes = (p: Project) => ({
    training: p.trainingImages.map((i) => i.pixelSizeUm),
    open: p.analyses[0].images.map((i) => i.pixelSizeUm),
    locked: p.analyses[1].images.map((i) => i.pixelSizeUm),
  });

  it('sets an id in training and in every open analysis, never in a locked one', () => {
    const { project: p, changed } = setImagesPixelSize(project(), ['img_s'], 0.3);
    expect(changed).toBe(1);
    expect(sizes(p)).toEqual({ training: [0.8, 0.5, 0.3], open: [0.3, 0.2], locked: [undefined, undefined] });
  });

  it("overwrites the images' own values", () => {
    const { project: replaced, changed } = setImagesPixelSize(project(), ['img_a', 'img_b', 'img_s'], 0.7);
    expect(sizes(replaced).training).toEqual([0.7, 0.7, 0.7]);
    expect(changed).toBe(3);
  });

  it('returns the same record when nothing changes', () => {
    const p = project();
    expect(setImagesPixelSize(p, ['img_a'], 0.8).project).toBe(p);
    expect(setImagesPixelSize(p, ['img_l'], 0.5)).toEqual({ project: p, changed: 0 });
    expect(clearImagesPixelSize(p, ['img_s']).project).toBe(p);
    expect(setProjectPixelSize(p, 1)).toBe(p);
  });

  it('clears an image value so the project value applies, and clears the project value', () => {
    const cleared = clearImagesPixelSize(project(), ['img_b']).project;
    expect(cleared.trainingImages[1]).not.toHaveProperty('pixelSizeUm');
    expect(badgeTitle(cleared.trainingImages[1], cleared)).toBe('Calibración: 1 µm/px (del proyecto)');
    const none = setProjectPixelSize(cleared, null);
    expect(none).not.toHaveProperty('pixelSizeUm');
    expect(badgeTitle(none.trainingImages[1], none)).toBe('Sin calibrar: cargá µm por píxel para medir tamaños');
    expect(badgeTitle({ pixelSizeUm: 0.5 }, none)).toBe('Calibración: 0,5 µm/px (de la imagen)');
  });
});

describe('scopes and locks', () => {
  const p = project();
  it.each([
    { name: 'training', scope: { kind: 'training' } as const, ids: ['img_a', 'img_b', 'img_s'] },
    { name: 'an analysis', scope: { kind: 'analysis', analysisId: 'a_open' } as const, ids: ['img_s', 'img_x'] },
    { name: 'a locked analysis', scope: { kind: 'analysis', analysisId: 'a_lock' } as const, ids: ['img_s', 'img_l'] },
    { name: 'a missing analysis', scope: { kind: 'analysis', analysisId: 'a_gone' } as const, ids: [] },
    { name: 'no scope', scope: null, ids: [] },
  ])('$name', ({ scope, ids }) => {
    expect(scopeImages(p, scope).map((i) => i.id)).toEqual(ids);
  });

  it.each([
    { name: 'training image', scope: { kind: 'training' } as const, id: 'img_s', locked: null },
    { name: 'image of the locked scope', scope: { kind: 'analysis', analysisId: 'a_lock' } as const, id: 'img_s', locked: 'a_lock' },
    { name: 'image held only by a locked analysis', scope: null, id: 'img_l', locked: 'a_lock' },
    { name: 'image of an open analysis', scope: { kind: 'analysis', analysisId: 'a_open' } as const, id: 'img_x', locked: null },
  ])('lock: $name', ({ scope, id, locked }) => {
    expect(imageLock(p, scope, id)?.id ?? null).toBe(locked);
  });

  it('finds the current image among training images first, then analyses', () => {
    expect(currentImage(p, 'img_s')).toBe(p.trainingImages[2]);
    expect(currentImage(p, 'img_x')).toBe(p.analyses[0].images[1]);
    expect(currentImage(p, 'img_none')).toBeNull();
  });
});
