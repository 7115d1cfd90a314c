// CMYK TIFFs as ImageMagick writes them (16-bit samples unless told 8), and rewritten with
// their samples plane after plane, through the training screen's "Agregar imágenes": the
// native reader draws each, and each is stored as its 8-bit twin of whole
// pixels draws: red at the left, blue at the right.

import { spawnSync } from 'node:child_process';
import { join } from 'node:path';
import { expect, seedStorage, SIGNED_IN, test } from './fixtures';
import { getState, projectsDir, waitForStore } from './store';
import { createProjectWithPictures } from './trainingFixtures';

const SIZE = { width: 64, height: 48 };

/** The issue's own file: `convert -size 64x48 gradient:red-blue -colorspace CMYK -compress zip`. */
const magick = (compression: string, depth?: 8): string[] => [
  '-size',
  `${SIZE.width}x${SIZE.height}`,
  'gradient:red-blue',
  '-colorspace',
  'CMYK',
  ...(depth === undefined ? [] : ['-depth', String(depth)]),
  '-compress',
  compression,
];

const WRITTEN: [file: string, args: string[]][] = [
  ['cmyk16_zip.tif', magick('zip')],
  ['cmyk16_lzw.tif', magick('lzw')],
  ['cmyk16.tif', magick('none')],
  ['cmyk8.tif', magick('none', 8)],
];
// Planar copies of the uncompressed files, plain and deflated.
const PLANAR = [
  'cmyk16.tif:cmyk16_planos.tif',
  'cmyk16.tif:cmyk16_planos_zip.tif:zlib',
  'cmyk8.tif:cmyk8_planos.tif',
  'cmyk8.tif:cmyk8_planos_zip.tif:zlib',
];

/** Each file, the file it must be stored as, and by how many levels at most. */
const TWINS: [file: string, twin: string, levels: number][] = [
  // A 16-bit sample's high byte against ImageMagick's rounding to 8 bits: one level apart.
  ['cmyk16_zip.tif', 'cmyk8.tif', 2],
  ['cmyk16_lzw.tif', 'cmyk8.tif', 2],
  ['cmyk16.tif', 'cmyk8.tif', 2],
  ['cmyk16_planos.tif', 'cmyk16.tif', 0],
  ['cmyk16_planos_zip.tif', 'cmyk16.tif', 0],
  ['cmyk8_planos.tif', 'cmyk8.tif', 0],
  ['cmyk8_planos_zip.tif', 'cmyk8.tif', 0],
];

interface Layout {
  bits: number;
  planar: boolean;
  photometric: number;
}

function writeFiles(dir: string): Record<string, Layout> {
  for (const [file, args] of WRITTEN) {
    const run = spawnSync('convert', [...args, join(dir, file)], { encoding: 'utf8' });
    if (run.status !== 0) throw new Error(`convert failed (apt-get install imagemagick): ${run.stderr}`);
  }
  const python = ['/usr/bin/python3', 'python3'].find((p) => spawnSync(p, ['-c', 'import tifffile, numpy']).status === 0);
  if (python === undefined) throw new Error('Python with tifffile and numpy is needed (python3-tifffile, python3-numpy)');
  const run = spawnSync(python, [join(__dirname, '../testing/fixtures/cmyk_planar.py'), dir, ...PLANAR], { encoding: 'utf8' });
  if (run.status !== 0) throw new Error(`cmyk_planar.py failed: ${run.stderr}`);
  return JSON.parse(run.stdout) as Record<string, Layout>;
}

test('16-bit and planar CMYK TIFFs through "Agregar imágenes" are stored as their 8-bit twin of whole pixels', async ({ app, page }) => {
  const layouts = writeFiles(app.home);
  const files = TWINS.map(([file]) => file).concat('cmyk8.tif');
  // What the files are, as tifffile reads them: the test is about these layouts.
  expect(Object.fromEntries(files.map((f) => [f, layouts[f]]))).toEqual(
    Object.fromEntries(files.map((f) => [f, { bits: f.startsWith('cmyk16') ? 16 : 8, planar: f.includes('planos'), photometric: 5 }])),
  );

  await seedStorage(page, SIGNED_IN);
  await page.goto(app.url);
  await waitForStore(page);
  await createProjectWithPictures(page, 'Imágenes CMYK', files);
  await expect(page.locator('.tr-image-row')).toHaveCount(files.length);
  await expect(page.getByRole('status').filter({ hasText: '.tif: ' })).toHaveCount(0);

  const project = await getState<{ id: string; trainingImages: { id: string; name: string }[] }>(page, 'project');
  // Every stored picture as the project's folder holds it, read back through the channel.
  const stored: Record<string, { width: number; height: number; rgba: number[] }> = await page.evaluate(
    async ({ root, project, images }) => {
      const out: Record<string, { width: number; height: number; rgba: number[] }> = {};
      for (const { id, name } of images) {
        const png = (await window.__viretaChannel.invoke('read_image', { root, project, image: id })) as ArrayBuffer;
        const bitmap = await createImageBitmap(new Blob([png], { type: 'image/png' }), { colorSpaceConversion: 'none', premultiplyAlpha: 'none' });
        const ctx = new OffscreenCanvas(bitmap.width, bitmap.height).getContext('2d')!;
        ctx.drawImage(bitmap, 0, 0);
        out[name] = { width: bitmap.width, height: bitmap.height, rgba: Array.from(ctx.getImageData(0, 0, bitmap.width, bitmap.height).data) };
      }
      return out;
    },
    { root: await projectsDir(page), project: project.id, images: project.trainingImages },
  );

  const at = (name: string, x: number, y: number) => stored[name].rgba.slice((y * SIZE.width + x) * 4, (y * SIZE.width + x) * 4 + 4);
  for (const name of files) {
    // Soft: every file's fault is told, not only the first's.
    expect.soft({ name, width: stored[name].width, height: stored[name].height }).toEqual({ name, ...SIZE });
    expect.soft({ name, topLeft: at(name, 0, 0), bottomRight: at(name, SIZE.width - 1, SIZE.height - 1) }).toEqual({
      name,
      topLeft: [255, 0, 0, 255],
      bottomRight: [0, 0, 255, 255],
    });
  }
  for (const [file, twin, levels] of TWINS) {
    const a = stored[file].rgba;
    const b = stored[twin].rgba;
    let worst = 0;
    for (let i = 0; i < a.length; i++) worst = Math.max(worst, Math.abs(a[i] - b[i]));
    expect.soft(worst, `${file} against ${twin}`).toBeLessThanOrEqual(levels);
  }
});

test('CMYK of other widths than 8 and 16 bits through "Agregar imágenes" is refused in words, and nothing of it kept', async ({ app, page }) => {
  const written: [file: string, depth: string][] = [
    ['cmyk4.tif', '4'],
    ['cmyk32.tif', '32'],
    ['cmyk8.tif', '8'],
  ];
  for (const [file, depth] of written) {
    const run = spawnSync('convert', [...magick('none'), '-depth', depth, join(app.home, file)], { encoding: 'utf8' });
    if (run.status !== 0) throw new Error(`convert failed (apt-get install imagemagick): ${run.stderr}`);
  }
  await seedStorage(page, SIGNED_IN);
  await page.goto(app.url);
  await waitForStore(page);
  await createProjectWithPictures(page, 'CMYK sin dibujar', ['cmyk4.tif', 'cmyk32.tif', 'cmyk8.tif']);
  const refused = page.getByRole('status').filter({ hasText: 'cmyk4.tif: ' });
  for (const bits of [4, 32]) {
    await expect(refused).toContainText(
      `cmyk${bits}.tif: No se puede dibujar esta imagen TIFF: CMYK con muestras de ${bits} bits; se admiten 8 y 16 bits`,
    );
  }
  await expect(page.locator('.tr-image-row')).toHaveCount(1);
  await expect(page.locator('.tr-image-row')).toContainText('cmyk8.tif');
});
