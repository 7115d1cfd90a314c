// @vitest-environment node
// The annotation files opened by the programs people open them in (GDAL, ImageJ), and the
// COCO rules.
// In CI a missing program fails the suite (scripts/setup installs them), and so it does under
// scripts/test; elsewhere its checks are skipped (realTools.testkit.ts).

import { unzipSync } from 'fflate';
import { describe, expect, it } from 'vitest';
import { buildAnnotationFile } from './annotations';
import { cocoText } from './coco';
import { fixtureProject } from './exportFixtures.testkit';
import { shapePolygon } from './geometry';
import { uniqueImageNames } from './names';
import { SLOW, fullAnalysis, scratchFolder, withTools } from './realTools.testkit';
import { annotationSourcesFromAnalysis, type AnnotationImage } from './sources';
import { cocoProblems, imageJRois, ogrLayer, readZip, unzipNames, unzipTest } from './toolChecks.testkit';
import { zipFiles } from './zip';

const write = scratchFolder();

/** Two images with every kind of shape, including the clipped and the zero-width ones. */
function shapesImages(): AnnotationImage[] {
  const { project } = fullAnalysis();
  const [first, second] = annotationSourcesFromAnalysis(project.analyses[0]);
  first.shapes.push(
    { shape: 'rect', x: 0.95, y: 0.9, w: 0.2, h: 0.3, labelId: project.labels[0].id, source: 'manual' },
    { shape: 'ellipse', x: 0.5, y: 0.5, w: 0, h: 0.1, labelId: project.labels[1].id, source: 'ai', confidence: 0.42 },
    // Edges at 123.4 and 124.6 px: rounded apart, position and size would end a pixel short.
    { shape: 'rect', x: 0.1234, y: 0.1234, w: 0.0012, h: 0.0024, labelId: project.labels[0].id, source: 'manual' },
  );
  return [first, { ...second, name: 'célula.png' }];
}

const options = (images: AnnotationImage[]) => ({
  project: { id: 'p_1', name: 'Linfocitos' },
  images,
  labels: fixtureProject().labels,
  baseName: 'Linfocitos - Lote 1',
  objectType: 'detection' as const,
});

withTools(['gdal', 'openpyxl'], 'GeoJSON in GDAL', () => {
  it(
    'has one polygon per shape, at the coordinates of the shape',
    async () => {
      const images = shapesImages();
      const zip = await buildAnnotationFile('geojson', options(images));
      const files = unzipSync(zip.bytes);
      const stems = uniqueImageNames(images);
      for (const image of images) {
        const name = `${stems.get(image.id)}.geojson`;
        const layer = ogrLayer(write(name, files[name]));
        expect(layer.count).toBe(image.shapes.length);
        expect(layer.rings).toEqual(image.shapes.map((s) => shapePolygon(s, image)));
        expect(layer.names[0]).toMatch(/^(Vivas|Muertas) 1$/);
      }
      expect(readZip(write('geo.zip', zip.bytes)).map((e) => e.compressType)).toEqual([8, 8]);
    },
    SLOW,
  );
});

withTools(['imagej', 'xvfb', 'openpyxl', 'unzip'], 'ROI sets in ImageJ', () => {
  it(
    "opens in the ROI Manager with each shape's type, bounds, colour and stroke",
    async () => {
      const images = shapesImages();
      const zip = await buildAnnotationFile('roi', options(images));
      const path = write('rois.zip', zip.bytes);
      const rois = imageJRois(path, 2000, 2000);
      const stems = uniqueImageNames(images);
      const expected = images.flatMap((image) =>
        image.shapes.map((s, k) => {
          // The true edges, rounded each, inside the picture; at least one pixel wide.
          const edge = (v: number, size: number) => Math.min(size, Math.max(0, Math.round(v * size)));
          const [left, right] = [edge(s.x, image.width), edge(s.x + s.w, image.width)];
          const [top, bottom] = [edge(s.y, image.height), edge(s.y + s.h, image.height)];
          const box = { x: left, y: top, w: Math.max(1, right - left), h: Math.max(1, bottom - top) };
          return { folder: stems.get(image.id), number: k + 1, type: s.shape === 'ellipse' ? 'oval' : 'rectangle', ...box };
        }),
      );
      expect(rois).toHaveLength(expected.length);
      rois.forEach((roi, i) => {
        const e = expected[i];
        expect(roi.name.startsWith(`${e.folder}/${String(e.number).padStart(4, '0')}-`)).toBe(true);
        expect([roi.type, roi.x, roi.y, roi.w, roi.h, roi.strokeWidth]).toEqual([e.type, e.x, e.y, e.w, e.h, 2]);
      });
      expect(new Set(rois.map((r) => r.color))).toEqual(new Set(['#22d3ee', 'green']));
      expect(unzipTest(path)).toMatch(/^No errors detected/);
      const entries = readZip(path);
      expect(entries.every((e) => e.compressType === 8 && e.size === 64)).toBe(true);
      // Non-ASCII names are flagged as UTF-8 so every unzip tool reads "célula" the same way.
      expect(entries.filter((e) => e.name.startsWith('célula/')).every((e) => (e.flagBits & 0x800) !== 0)).toBe(true);
      const listed = unzipNames(path);
      expect(listed).toEqual(entries.map((e) => e.name));
      expect(listed).toContain('célula/0001-Muertas.roi');
    },
    SLOW,
  );

  it('stores the figures of a PNG zip as they are, dated at the export', () => {
    const at = new Date(2026, 5, 7, 9, 30, 10);
    const path = write('figuras.zip', zipFiles([['a_detecciones.png', new Uint8Array([137, 80, 78, 71])]], 0, at));
    expect(readZip(path)).toEqual([
      { name: 'a_detecciones.png', compressType: 0, flagBits: expect.any(Number), dateTime: [2026, 6, 7, 9, 30, 10], size: 4 },
    ]);
  });
});

describe('COCO', () => {
  it('follows the field rules: unique ids, images and categories that exist, boxes that hold their shapes', () => {
    const images = shapesImages();
    const text = cocoText(images, fixtureProject().labels, 'Linfocitos · Lote 1');
    expect(cocoProblems(text)).toEqual([]);
    expect(JSON.parse(text).annotations).toHaveLength(images.reduce((n, i) => n + i.shapes.length, 0));
  });

  it('the rule check finds a broken dataset', () => {
    const broken = JSON.parse(cocoText(shapesImages(), fixtureProject().labels, 'x'));
    broken.annotations[1].id = broken.annotations[0].id;
    broken.annotations[2].category_id = 99;
    broken.annotations[3].area *= 3;
    expect(cocoProblems(JSON.stringify(broken))).toEqual([
      'annotation ids are not unique',
      `annotation ${broken.annotations[2].id}: no category 99`,
      expect.stringMatching(new RegExp(`^annotation ${broken.annotations[3].id}: area`)),
    ]);
  });
});
