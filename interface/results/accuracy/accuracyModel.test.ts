import { describe, expect, it } from 'vitest';
import { referenceAccuracy } from '../summary/accuracy';
import { analysis, det, img, label, scoredImage } from '../summary/testFixtures.testkit';
import { biasText, confusionGrid, confusionTint, countedDetail, emptyReferenceNote, iouText, scatterAxis, scatterPoint } from './accuracyModel';

describe('scatter', () => {
  it.each([
    { m: 0, step: 0.5, max: 1 },
    { m: 1, step: 0.5, max: 1 },
    { m: 7, step: 2, max: 8 },
    { m: 40, step: 10, max: 40 },
    { m: 41, step: 20, max: 60 },
    { m: 333, step: 100, max: 400 },
  ])('largest count $m: step $step, axis $max', ({ m, step, max }) => {
    const axis = scatterAxis(m);
    expect([axis.step, axis.max]).toEqual([step, max]);
  });

  it('puts the origin and the far corner where the plot ends', () => {
    expect(scatterPoint(0, 0, 8)).toEqual({ x: 38, y: 200 });
    expect(scatterPoint(8, 8, 8)).toEqual({ x: 310, y: 10 });
  });
});

describe('texts', () => {
  it.each([
    { report: { images: [{}], incomplete: 0 }, text: '1 imagen contada a mano' },
    { report: { images: [{}, {}, {}], incomplete: 2 }, text: '3 imágenes contadas a mano · 2 sin completar' },
  ])('$text', ({ report, text }) => {
    expect(countedDetail(report as never)).toBe(text);
  });

  it.each([
    { bias: 1.25, pearson: 0.9349, text: 'Sesgo +1,3 células por imagen · r = 0,93' },
    { bias: -2, pearson: NaN, text: 'Sesgo -2,0 células por imagen' },
    { bias: 0, pearson: 1, text: 'Sesgo +0,0 células por imagen · r = 1,00' },
  ])('$text', ({ bias, pearson, text }) => {
    expect(biasText({ bias, pearson })).toBe(text);
  });

  it('writes the IoU choices with a decimal comma', () => {
    expect(iouText(0.3)).toBe('IoU ≥ 0,3');
  });
});

describe('a complete reference without marks', () => {
  it('is named, with the AI cells it turns into invented ones', () => {
    const report = referenceAccuracy(
      analysis([
        scoredImage('ok', 3, 1, 0),
        img('vacía', { name: 'vacía.png', detections: [det('l1'), det('l1', { x: 0.5 })], reference: { marks: [], complete: true } }),
      ]),
      [label('l1')],
    );
    expect(report.fp).toBe(2);
    expect(emptyReferenceNote(report)).toBe(
      'La imagen vacía.png está marcada completa sin ninguna marca: 2 detecciones de la IA cuentan como inventadas. Si había células, desmarcá «Marqué todas las células de esta imagen» y contalas.',
    );
  });

  it('says nothing when every complete reference has marks', () => {
    expect(emptyReferenceNote(referenceAccuracy(analysis([scoredImage('ok', 2, 0, 1)]), [label('l1')]))).toBeNull();
  });
});

describe('confusion', () => {
  it('lists hand labels with pairs as rows and the AI labels they met as columns, tinted by share', () => {
    const a = scoredImage('a', 3, 0, 0, 'l1');
    const relabelled = { ...a, detections: a.detections.map((d, i) => (i === 0 ? { ...d, labelId: 'l2' } : d)) };
    const report = referenceAccuracy(analysis([relabelled]), [label('l1'), label('l2'), label('l3')]);
    const grid = confusionGrid(report);
    expect(grid).toEqual({ rows: ['l1'], columns: ['l1', 'l2'], largest: 2 });
    expect(confusionTint(2, 2, true)).toBe('color-mix(in srgb, var(--accent) 42.0%, transparent)');
    expect(confusionTint(1, 2, false)).toBe('color-mix(in srgb, var(--warn) 20.5%, transparent)');
    expect(confusionTint(0, 2, false)).toBeUndefined();
  });
});
