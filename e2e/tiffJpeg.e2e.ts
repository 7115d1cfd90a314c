// Valid JPEG-in-TIFF files as tiffcp, GDAL and libtiff write them (grey, grey with a tag
// written twice, YCbCr 4 × 2 at a width of 257, CMYK, tiles of subsampled YCbCr), through
// the training screen's "Agregar imágenes": each is added, and the PNG stored in the
// project's folder is within a few levels of tiff2rgba's picture of the file.

import { spawnSync } from 'node:child_process';
import { join } from 'node:path';
import { expect, seedStorage, SIGNED_IN, test } from './fixtures';
import { getState, projectsDir, waitForStore } from './store';
import { createProjectWithPictures } from './trainingFixtures';

/** Two JPEG decodings of one file may round apart; a picture drawn wrong is tens of levels off. */
const LEVELS = 3;

const FIXTURES = join(__dirname, '../testing/fixtures/tiff_jpeg.py');

function python(): string {
  const found = ['/usr/bin/python3', 'python3'].find((p) => spawnSync(p, ['-c', 'import tifffile, numpy, PIL']).status === 0);
  if (found === undefined) throw new Error('Python with tifffile, numpy and PIL is needed (python3-tifffile, python3-numpy, python3-pil)');
  return found;
}

function runFixtures(...args: string[]): string {
  const run = spawnSync(python(), [FIXTURES, ...args], { encoding: 'utf8' });
  if (run.status !== 0) throw new Error(`tiff_jpeg.py ${args[0]} failed (tiffcp and tiff2rgba: libtiff-tools; gdal-bin): ${run.stderr}`);
  return run.stdout;
}

test('JPEG-in-TIFF layouts through "Agregar imágenes" are stored as tiff2rgba draws them', async ({ app, page }) => {
  const { valid } = JSON.parse(runFixtures('write', app.home)) as { valid: string[] };
  expect(valid).toHaveLength(6);

  await seedStorage(page, SIGNED_IN);
  await page.goto(app.url);
  await waitForStore(page);
  await createProjectWithPictures(page, 'JPEG en TIFF', valid);
  await expect(page.locator('.tr-image-row')).toHaveCount(valid.length);
  await expect(page.getByRole('status').filter({ hasText: '.tif: ' })).toHaveCount(0);

  const project = await getState<{ id: string; trainingImages: { id: string; name: string }[] }>(page, 'project');
  const root = await projectsDir(page);
  expect(project.trainingImages.map((i) => i.name).sort()).toEqual([...valid].sort());
  const worst: string[] = [];
  for (const { id, name } of project.trainingImages) {
    const stored = join(root, project.id, 'images', `${id}.png`);
    const compared = JSON.parse(runFixtures('compare', join(app.home, name), stored)) as { size: number[]; reference: number[]; worst: number };
    worst.push(`${name}: ${compared.size.join(' × ')}, ±${compared.worst}`);
    // Soft: every file's fault is told, not only the first's.
    expect.soft({ name, size: compared.size }).toEqual({ name, size: compared.reference });
    expect.soft(compared.worst, `${name} against tiff2rgba`).toBeLessThanOrEqual(LEVELS);
  }
  console.log(worst.join('\n'));
});
