import '../../app/storeForTests.testkit';
import { unzipSync } from 'fflate';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { Label } from '../../projects/types';
import { NO_LABEL } from '../summary/labels';
import { buildAnnotationFile, exportAnnotations, NO_SOURCES } from './annotations';
import { cocoText } from './coco';
import { FIGURE_MAX_SIDE, figureSize } from './figure';
import { geoJsonText } from './geojson';
import { hexToRgb, pixelBox, shapePolygon } from './geometry';
import { imageJRoi, roiFilesForImage } from './roi';
import { annotationSourcesFromAnalysis, annotationSourcesFromTraining, type AnnotationImage, type AnnotationShape } from './sources';

const saved = vi.hoisted(() => [] as { name: string; bytes: Uint8Array; extension: string; mime: string }[]);
vi.mock('../../projects/dialogs', () => ({
  saveBytesAs: async (name: string, bytes: Uint8Array, extension: string, mime: string) => {
    saved.push({ name, bytes, extension, mime });
    return true;
  },
}));

const LABELS: Label[] = [
  { id: 'l1', name: 'Vivas', color: '#0f0', description: '' },
  { id: 'l2', name: 'Muertas', color: '#ff8800', description: '' },
];
const rect = (over: Partial<AnnotationShape> = {}): AnnotationShape => ({
  shape: 'rect',
  x: 0.1,
  y: 0.2,
  w: 0.3,
  h: 0.4,
  labelId: 'l1',
  source: 'ai',
  ...over,
});
const image = (shapes: AnnotationShape[], over: Partial<AnnotationImage> = {}): AnnotationImage => ({
  id: 'img_1',
  name: 'celda.png',
  width: 1000,
  height: 500,
  shapes,
  ...over,
});
const view = (b: Uint8Array) => new DataView(b.buffer, b.byteOffset, b.byteLength);

beforeEach(() => {
  saved.length = 0;
});

describe('geometry', () => {
  it('a rectangle of (0.1, 0.2, 0.3, 0.4) on 1000 × 500 is the ring of its corners', () => {
    expect(shapePolygon(rect(), { width: 1000, height: 500 })).toEqual([
      [100, 100],
      [400, 100],
      [400, 300],
      [100, 300],
      [100, 100],
    ]);
  });

  it('an ellipse is 32 points and the first again, on its box, rounded to 2 decimals', () => {
    const ring = shapePolygon(rect({ shape: 'ellipse', x: 0, y: 0, w: 0.3, h: 0.3 }), { width: 100, height: 100 });
    expect(ring).toHaveLength(33);
    expect(ring[0]).toEqual([30, 15]);
    expect(ring[8]).toEqual([15, 30]);
    expect(ring[1]).toEqual([29.71, 17.93]);
    expect(ring[32]).toEqual(ring[0]);
  });

  it.each([
    { name: 'inside', box: { x: 0.1, y: 0.2, w: 0.3, h: 0.4 }, out: { x: 100, y: 100, w: 300, h: 200 } },
    { name: 'past the right edge is clipped', box: { x: 0.9, y: 0, w: 0.3, h: 0.1 }, out: { x: 900, y: 0, w: 100, h: 50 } },
    { name: 'no width gets one pixel', box: { x: 0.5, y: 0.5, w: 0, h: 0 }, out: { x: 500, y: 250, w: 1, h: 1 } },
    { name: 'left of the image is clipped at 0', box: { x: -0.1, y: -0.1, w: 0.2, h: 0.2 }, out: { x: 0, y: 0, w: 100, h: 50 } },
    // 0.1234 → 123.4 and 0.1234 + 0.0012 → 124.6: the edges 123 and 125, where apart 0.0012 × 1000 would give 1.
    { name: 'the far edge is the rounded true edge', box: { x: 0.1234, y: 0.1234, w: 0.0012, h: 0.0024 }, out: { x: 123, y: 62, w: 2, h: 1 } },
  ])('pixelBox: $name', ({ box, out }) => {
    expect(pixelBox(box, { width: 1000, height: 500 })).toEqual(out);
  });

  it.each([
    { color: '#0f0', rgb: [0, 255, 0] },
    { color: '#22d3ee', rgb: [0x22, 0xd3, 0xee] },
    { color: '#22d3eeff', rgb: [0x22, 0xd3, 0xee] },
    { color: 'zz', rgb: [0, 0, 0] },
  ])('hexToRgb($color)', ({ color, rgb }) => {
    expect(hexToRgb(color)).toEqual(rgb);
  });
});

it.each([
  { name: 'a picture that fits keeps its size', w: 4000, h: 3000, out: { width: 4000, height: 3000, scaled: false } },
  { name: 'a long side is brought to the limit', w: 40000, h: 1000, out: { width: FIGURE_MAX_SIDE, height: 409, scaled: true } },
  { name: 'a side just past the limit', w: 16384, h: 16385, out: { width: 16383, height: 16384, scaled: true } },
])('figureSize: $name', ({ w, h, out }) => {
  expect(figureSize(w, h)).toEqual(out);
});

describe('GeoJSON', () => {
  it('writes the features in the order, keys and indentation QuPath reads', () => {
    const text = geoJsonText(image([rect({ confidence: 0.9 }), rect({ labelId: 'gone', shape: 'ellipse' })]), LABELS, 'detection');
    const json = JSON.parse(text);
    expect(text.startsWith('{\n "type": "FeatureCollection",\n "features": [\n  {\n   "type": "Feature",')).toBe(true);
    expect(Object.keys(json.features[0])).toEqual(['type', 'id', 'geometry', 'properties']);
    expect(json.features[0]).toEqual({
      type: 'Feature',
      id: 'img_1-1',
      geometry: {
        type: 'Polygon',
        coordinates: [
          [
            [100, 100],
            [400, 100],
            [400, 300],
            [100, 300],
            [100, 100],
          ],
        ],
      },
      properties: {
        objectType: 'detection',
        isLocked: false,
        name: 'Vivas 1',
        classification: { name: 'Vivas', color: [0, 255, 0] },
        measurements: { confidence: 0.9 },
      },
    });
    expect(json.features[1].properties).toEqual({
      objectType: 'detection',
      isLocked: false,
      name: 'Sin etiqueta 2',
      classification: { name: 'Sin etiqueta', color: [153, 153, 153] },
    });
  });
});

describe('ImageJ ROI', () => {
  it('encodes the rectangle of the example', () => {
    const bytes = imageJRoi(rect(), image([]), '#0f0');
    expect(bytes).toHaveLength(64);
    const v = view(bytes);
    expect(new TextDecoder().decode(bytes.slice(0, 4))).toBe('Iout');
    expect([v.getInt16(4), bytes[6], v.getInt16(8), v.getInt16(10), v.getInt16(12), v.getInt16(14), v.getInt16(34)]).toEqual([
      228, 1, 100, 100, 300, 400, 2,
    ]);
    expect([...bytes.slice(40, 44)]).toEqual([0xff, 0x00, 0xff, 0x00]);
    const listed = new Set([0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14, 15, 34, 35, 40, 41, 42, 43]);
    expect([...bytes].filter((b, i) => !listed.has(i) && b !== 0)).toEqual([]);
  });

  it('an ellipse is an oval; a shape past the edge ends at the edge; no width is one pixel', () => {
    const oval = view(imageJRoi(rect({ shape: 'ellipse', x: 0.9, w: 0.3 }), image([]), '#fff'));
    expect([oval.getUint8(6), oval.getInt16(10), oval.getInt16(14)]).toEqual([2, 900, 1000]);
    const thin = view(imageJRoi(rect({ w: 0, h: 0 }), image([]), '#fff'));
    expect([thin.getInt16(14) - thin.getInt16(10), thin.getInt16(12) - thin.getInt16(8)]).toEqual([1, 1]);
  });

  it('names the files by number and label, and refuses images too large for 16-bit positions', () => {
    const files = roiFilesForImage(image([rect(), rect({ labelId: 'l2' }), rect({ labelId: 'nada' })]), LABELS, 'celda/');
    expect([...files.keys()]).toEqual(['celda/0001-Vivas.roi', 'celda/0002-Muertas.roi', 'celda/0003-Sin etiqueta.roi']);
    expect([...files.get('celda/0003-Sin etiqueta.roi')!.slice(40, 44)]).toEqual([0xff, 0xff, 0xff, 0x00]);
    expect(() => roiFilesForImage(image([rect()], { width: 40000 }), LABELS, '')).toThrow(
      '«celda.png» mide 40000 × 500 px: los archivos ROI de ImageJ admiten hasta 32767 px por lado',
    );
  });
});

describe('COCO', () => {
  const images = [
    image([rect(), rect({ shape: 'ellipse', labelId: 'l2', confidence: 0.75 }), rect({ labelId: 'otra' })]),
    image([], { id: 'img_2', name: 'vacía.png' }),
  ];

  it('lists every image and category, and derives area and segmentation from the rounded box', () => {
    const coco = JSON.parse(cocoText(images, LABELS, 'Linfocitos · Lote 1', new Date(Date.UTC(2026, 0, 2, 3, 4, 5))));
    expect(Object.keys(coco)).toEqual(['info', 'licenses', 'categories', 'images', 'annotations']);
    expect(coco.info).toEqual({
      description: 'Linfocitos · Lote 1',
      version: '1.0',
      year: 2026,
      contributor: 'Vireta',
      date_created: '2026-01-02T03:04:05.000Z',
    });
    expect(coco.categories).toEqual([
      { id: 1, name: 'Vivas', supercategory: 'celula' },
      { id: 2, name: 'Muertas', supercategory: 'celula' },
    ]);
    expect(coco.images.map((i: { id: number; file_name: string }) => [i.id, i.file_name])).toEqual([
      [1, 'celda.png'],
      [2, 'vacía.png'],
    ]);
    expect(coco.annotations).toHaveLength(2);
    expect(coco.annotations[0]).toEqual({
      id: 1,
      image_id: 1,
      category_id: 1,
      bbox: [100, 100, 300, 200],
      area: 60000,
      iscrowd: 0,
      segmentation: [[100, 100, 400, 100, 400, 300, 100, 300]],
      attributes: { shape: 'rect', source: 'ai' },
    });
    expect(coco.annotations[1]).toMatchObject({
      id: 2,
      category_id: 2,
      area: 47123.89,
      attributes: { shape: 'ellipse', source: 'ai', confidence: 0.75 },
    });
    expect(coco.annotations[1].segmentation[0]).toHaveLength(64);
  });

  it('puts cells of unlisted labels under "Sin etiqueta" when that category exists', () => {
    const coco = JSON.parse(cocoText(images, [...LABELS, NO_LABEL], 'x'));
    expect(coco.annotations.map((a: { category_id: number }) => a.category_id)).toEqual([1, 2, 3]);
  });
});

describe('sources', () => {
  it('take the done images with their live detections, and the training images with marks', () => {
    const analysis = {
      images: [
        {
          id: 'a',
          name: 'a.png',
          width: 10,
          height: 10,
          status: 'done' as const,
          detections: [
            { id: 'd1', shape: 'rect' as const, x: 0, y: 0, w: 0.1, h: 0.1, labelId: 'l1', source: 'ai' as const, confidence: 0.5 },
            { id: 'd2', shape: 'rect' as const, x: 0, y: 0, w: 0.1, h: 0.1, labelId: 'l1', source: 'manual' as const, deleted: true },
          ],
        },
        { id: 'b', name: 'b.png', width: 10, height: 10, status: 'error' as const, detections: [] },
        { id: 'c', name: 'c.png', width: 10, height: 10, status: 'done' as const, detections: [] },
      ],
    };
    expect(annotationSourcesFromAnalysis(analysis).map((i) => [i.id, i.shapes.length])).toEqual([
      ['a', 1],
      ['c', 0],
    ]);
    const training = {
      trainingImages: [
        {
          id: 't1',
          name: 't.png',
          width: 5,
          height: 5,
          addedAt: 0,
          marks: [{ id: 'm', shape: 'ellipse' as const, x: 0, y: 0, w: 1, h: 1, labelId: 'l1' }],
        },
        { id: 't2', name: 'u.png', width: 5, height: 5, addedAt: 0, marks: [] },
      ],
    };
    expect(annotationSourcesFromTraining(training)).toEqual([
      { id: 't1', name: 't.png', width: 5, height: 5, shapes: [{ shape: 'ellipse', x: 0, y: 0, w: 1, h: 1, labelId: 'l1', source: 'training' }] },
    ]);
  });
});

describe('exportAnnotations', () => {
  const options = (images: AnnotationImage[]) => ({
    project: { id: 'p_1', name: 'Linfocitos' },
    images,
    labels: LABELS,
    baseName: 'Linfocitos - Lote: 1',
    objectType: 'detection' as const,
  });
  const two = [image([rect()]), image([rect({ labelId: 'l2' })], { id: 'img_2', name: 'Celda.png' })];

  it('fails before any dialog without images', async () => {
    await expect(exportAnnotations('coco', options([]))).rejects.toThrow(NO_SOURCES);
    expect(saved).toEqual([]);
  });

  it.each([
    { format: 'coco' as const, images: two, name: 'Linfocitos - Lote_ 1 - COCO.json', extension: 'json', mime: 'application/json' },
    { format: 'geojson' as const, images: two.slice(0, 1), name: 'celda.geojson', extension: 'geojson', mime: 'application/geo+json' },
    { format: 'geojson' as const, images: two, name: 'Linfocitos - Lote_ 1 - GeoJSON.zip', extension: 'zip', mime: 'application/zip' },
    { format: 'roi' as const, images: two.slice(0, 1), name: 'celda - RoiSet.zip', extension: 'zip', mime: 'application/zip' },
    { format: 'roi' as const, images: two, name: 'Linfocitos - Lote_ 1 - ROI.zip', extension: 'zip', mime: 'application/zip' },
  ])('$format of $images.length image(s) is saved as "$name"', async ({ format, images, name, extension, mime }) => {
    expect(await exportAnnotations(format, options(images))).toBe(true);
    expect(saved).toEqual([{ name, bytes: expect.any(Uint8Array), extension, mime }]);
  });

  it('zips one folder per image, names apart even when only their case differs', async () => {
    const progress: string[] = [];
    const file = await buildAnnotationFile('roi', { ...options(two), onProgress: (d, t) => progress.push(`${d}/${t}`) });
    expect(progress).toEqual(['1/2', '2/2']);
    expect(Object.keys(unzipSync(file.bytes))).toEqual(['celda/0001-Vivas.roi', 'Celda_2/0001-Muertas.roi']);
    const geo = await buildAnnotationFile('geojson', options(two));
    expect(Object.keys(unzipSync(geo.bytes))).toEqual(['celda.geojson', 'Celda_2.geojson']);
    const one = await buildAnnotationFile('roi', options(two.slice(0, 1)));
    expect(Object.keys(unzipSync(one.bytes))).toEqual(['0001-Vivas.roi']);
  });

  it('exports done images without shapes: empty collections and a zip without entries', async () => {
    const empty = [image([]), image([], { id: 'img_2', name: 'otra.png' })];
    const geo = unzipSync((await buildAnnotationFile('geojson', options(empty))).bytes);
    expect(JSON.parse(new TextDecoder().decode(geo['celda.geojson']))).toEqual({ type: 'FeatureCollection', features: [] });
    expect(Object.keys(unzipSync((await buildAnnotationFile('roi', options(empty))).bytes))).toEqual([]);
  });

  it('refuses a ROI export of an image wider than 32 767 px before saving anything', async () => {
    await expect(exportAnnotations('roi', options([image([rect()], { width: 32768 })]))).rejects.toThrow('admiten hasta 32767 px por lado');
    expect(saved).toEqual([]);
  });
});
