import { describe, expect, it } from 'vitest';
import type { ExampleMark, TrainingImage } from '../projects/types';
import { testProject } from '../projects/testProject.testkit';
import { countExamples, examplesByLabel, freezeExamples, pickExampleMarkIds, roundRobinPick, runExamples } from './examples';
import { cropGeometry, dataUrlParts, preparedSize } from './imagePrep';
import { sampleBlobs, sampleName } from './synthetic';

function image(id: string, marks: [string, string][]): TrainingImage {
  return {
    id,
    name: `${id}.png`,
    width: 100,
    height: 100,
    addedAt: 0,
    marks: marks.map(([mid, labelId], i): ExampleMark => ({ id: mid, labelId, shape: 'ellipse', x: i / 10, y: 0, w: 0.05, h: 0.05 })),
  };
}

const labels = [
  { id: 'l_a', name: 'A', color: '#000000', description: '' },
  { id: 'l_b', name: 'B', color: '#000000', description: '' },
];

describe('picking examples', () => {
  const pick = (spread: number[]) => {
    const images = spread.map((n, i) =>
      image(
        `img_${i}`,
        Array.from({ length: n }, (_, k) => [`m_${i}_${k}`, 'l_a'] as [string, string]),
      ),
    );
    const project = testProject({ labels, trainingImages: images });
    return roundRobinPick(examplesByLabel(project).get('l_a')!).map((e) => e.mark.id);
  };

  it.each([
    { name: 'seven marks on one image: its first five', spread: [7], out: ['m_0_0', 'm_0_1', 'm_0_2', 'm_0_3', 'm_0_4'] },
    { name: 'spread 4/2/1: in turns over the images', spread: [4, 2, 1], out: ['m_0_0', 'm_1_0', 'm_2_0', 'm_0_1', 'm_1_1'] },
    { name: 'three and one: A1, B1, A2, A3', spread: [3, 1], out: ['m_0_0', 'm_1_0', 'm_0_1', 'm_0_2'] },
    { name: 'none', spread: [], out: [] },
  ])('$name', ({ spread, out }) => expect(pick(spread)).toEqual(out));

  it('marks of a deleted label are counted but never sent', () => {
    const project = testProject({
      labels,
      trainingImages: [
        image('img_x', [
          ['m_1', 'l_b'],
          ['m_2', 'l_gone'],
          ['m_3', 'l_a'],
        ]),
      ],
    });
    expect(countExamples(project)).toBe(3);
    expect([...examplesByLabel(project).keys()]).toEqual(['l_a', 'l_b']);
    expect(pickExampleMarkIds(project)).toEqual(['m_3', 'm_1']);
  });
});

describe('frozen examples', () => {
  const project = testProject({
    labels,
    trainingImages: [
      image('img_x', [
        ['m_1', 'l_a'],
        ['m_2', 'l_b'],
      ]),
    ],
  });
  const frozen = freezeExamples(project);

  it('keep the box and label of the first start', () => {
    expect(frozen).toEqual([
      { markId: 'm_1', imageId: 'img_x', labelId: 'l_a', shape: 'ellipse', x: 0, y: 0, w: 0.05, h: 0.05 },
      { markId: 'm_2', imageId: 'img_x', labelId: 'l_b', shape: 'ellipse', x: 0.1, y: 0, w: 0.05, h: 0.05 },
    ]);
  });

  it('later edits of the training set change nothing', () => {
    const edited = testProject({
      labels,
      trainingImages: [{ ...image('img_x', []), marks: [{ id: 'm_1', labelId: 'l_b', shape: 'rect', x: 0.5, y: 0.5, w: 0.2, h: 0.2 }] }],
    });
    expect(runExamples(edited, frozen, ['m_1', 'm_2'])).toEqual(frozen);
  });

  it('a record with ids only reads the listed marks as they are now, label by label', () => {
    expect(runExamples(project, undefined, ['m_2', 'm_1', 'm_gone']).map((e) => e.markId)).toEqual(['m_1', 'm_2']);
  });
});

describe('image preparation geometry', () => {
  it.each([
    { name: '10 × 10 px box: 15 px source enlarged at most 4×', box: { x: 0.5, y: 0.5, w: 0.01, h: 0.01 }, size: [60, 60] },
    { name: '400 × 200 px box: 600 × 300 source reduced to 160', box: { x: 0.3, y: 0.3, w: 0.4, h: 0.2 }, size: [160, 80] },
    { name: '100 × 100 px box keeps its 150 px', box: { x: 0.3, y: 0.3, w: 0.1, h: 0.1 }, size: [150, 150] },
  ])('crop: $name', ({ box, size }) => {
    const g = cropGeometry(1000, 1000, box);
    expect([g.width, g.height]).toEqual(size);
  });

  it('a mark in the corner is clipped to the image, not centred', () => {
    const g = cropGeometry(1000, 1000, { x: 0, y: 0, w: 0.02, h: 0.02 });
    expect(g.source).toEqual({ x: 0, y: 0, w: 25, h: 25 });
  });

  it.each([
    { name: 'small image is never enlarged', w: 500, h: 400, out: { width: 500, height: 400 } },
    { name: 'exactly 1536 stays', w: 1536, h: 1000, out: { width: 1536, height: 1000 } },
    { name: '3000 × 2000 becomes 1536 × 1024', w: 3000, h: 2000, out: { width: 1536, height: 1024 } },
    { name: 'a 2048 tile becomes 1536', w: 2048, h: 2048, out: { width: 1536, height: 1536 } },
    { name: 'a line 20000 × 5 keeps one pixel of height', w: 20000, h: 5, out: { width: 1536, height: 1 } },
    { name: 'a column 3 × 90000 keeps one pixel of width', w: 3, h: 90000, out: { width: 1, height: 1536 } },
  ])('sent size: $name', ({ w, h, out }) => expect(preparedSize(w, h)).toEqual(out));

  it('splits a data URL into type and bytes', () => {
    expect(dataUrlParts('data:image/jpeg;base64,/9j/AA==')).toEqual({ mime: 'image/jpeg', base64: '/9j/AA==' });
  });
});

describe('synthetic sample', () => {
  it('is reproducible: n = 1 draws 48 blobs, the same each time; the name carries two digits', () => {
    expect(sampleBlobs(1)).toHaveLength(48);
    expect(sampleBlobs(1)).toEqual(sampleBlobs(1));
    expect([sampleBlobs(2).length, sampleBlobs(3).length]).toEqual([45, 42]);
    expect(sampleName(3)).toBe('muestra_sintetica_03.png');
  });
});
