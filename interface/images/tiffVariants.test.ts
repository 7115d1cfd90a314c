/// <reference types="node" />
// TIFF variants written by tifffile, and our reading of each checked against tifffile's.

import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { readTiff, readTiffPlanes } from './tiff';
import { buildTiff, greyPage } from './tiffFixtures.testkit';
import { toEightBit } from './tiffPixels';

interface Variant {
  name: string;
  file: string;
  bitDepth: number;
  channels: number;
  planes: number[][];
  eight: number[][];
}

const GENERATOR = join(import.meta.dirname, '../../testing/fixtures/tiff_variants.py');

const VARIANTS = [
  'signed 16-bit grey',
  'signed 16-bit grey, big-endian',
  'signed 8-bit grey',
  'signed 32-bit grey, big-endian',
  'separate 8-bit RGB planes in strips',
  'separate 16-bit RGB planes, deflated, big-endian',
  'signed 64-bit grey',
  '64-bit float grey',
  '64-bit float grey, big-endian',
  'exact levels',
];

// Debian's python3-tifffile sits beside the system Python, which a version manager's
// python3 may stand in front of.
const python = ['python3', '/usr/bin/python3'].find((candidate) => spawnSync(candidate, ['-c', 'import tifffile, numpy']).status === 0);

// scripts/test and CI install tifffile (scripts/setup), so there a missing one fails.
describe.skipIf(python === undefined && !process.env.CI && !process.env.VIRETA_REQUIRE_TOOLS)('TIFF variants against tifffile', () => {
  let dir = '';
  let variants: Variant[] = [];

  beforeAll(() => {
    if (python === undefined) throw new Error('Python with tifffile and numpy is needed (python3-tifffile)');
    dir = mkdtempSync(join(tmpdir(), 'vireta-tiff-'));
    const run = spawnSync(python, [GENERATOR, dir], { encoding: 'utf8' });
    if (run.status !== 0) throw new Error(`tiff_variants.py failed: ${run.stderr}`);
    variants = JSON.parse(readFileSync(join(dir, 'manifest.json'), 'utf8')) as Variant[];
  });

  afterAll(() => {
    if (dir) rmSync(dir, { recursive: true, force: true });
  });

  it('writes every variant', () => {
    expect(variants.map((v) => v.name)).toEqual(VARIANTS);
  });

  it.each(VARIANTS)('%s: the samples tifffile reads, stretched to the expected levels', (name) => {
    const variant = variants.find((v) => v.name === name)!;
    const bytes = new Uint8Array(readFileSync(join(dir, variant.file)));
    expect(readTiffPlanes(bytes)?.map((plane) => Array.from(plane))).toEqual(variant.planes);

    const picture = readTiff(bytes);
    expect({ bitDepth: picture.bitDepth, channels: picture.channels }).toEqual({
      bitDepth: variant.bitDepth,
      channels: variant.channels,
    });
    const pixels = picture.width * picture.height;
    const rgb = [0, 1, 2].map((c) => Array.from({ length: pixels }, (_, i) => picture.rgba[i * 4 + c]));
    const grey = variant.eight.length === 1;
    expect(rgb).toEqual(grey ? [0, 1, 2].map(() => variant.eight[0]) : variant.eight);
  });
});

describe('bilevel and stretch edge cases', () => {
  it('reports one bit for a bilevel page without BitsPerSample', () => {
    const values = [1, 0, 1, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 1, 1, 1, 0, 1, 0, 1];
    const picture = readTiff(buildTiff([greyPage(10, 2, 1, values, { omitBits: true })]));
    expect(picture).toMatchObject({ width: 10, height: 2, bitDepth: 1, channels: 1 });
    expect(Array.from({ length: 20 }, (_, i) => picture.rgba[i * 4])).toEqual(values.map((v) => v * 255));
  });

  // Camera-sized planes go through a table of levels; every sample must get the level
  // the formula gives it: (v - a) * 255 / (b - a), clamped and cut.
  it.each([
    {
      name: 'unsigned 16-bit',
      plane: Uint16Array.from({ length: 1 << 18 }, (_, i) => (i * 40503) & 0xffff),
      range: [1000.25, 51234.5] as [number, number],
    },
    {
      name: 'signed 16-bit',
      plane: Int16Array.from({ length: 1 << 18 }, (_, i) => ((i * 40503) & 0xffff) - 32768),
      range: [-20000, 100] as [number, number],
    },
    { name: 'signed 8-bit', plane: Int8Array.from({ length: 1 << 18 }, (_, i) => (i & 0xff) - 128), range: [-100, -99.5] as [number, number] },
    {
      name: 'unsigned 16-bit, one level wide',
      plane: Uint16Array.from({ length: 1 << 18 }, (_, i) => i & 0xffff),
      range: [300, 301] as [number, number],
    },
  ])('toEightBit of a large $name plane gives the formula level of every sample', ({ plane, range }) => {
    const [a, b] = range;
    const expected = Uint8Array.from(plane as ArrayLike<number>, (v) =>
      Math.trunc(Math.min(255, Math.max(0, ((v - a) * 255) / Math.max(1e-9, b - a)))),
    );
    expect(toEightBit(plane, range)).toEqual(expected);
  });

  it.each([
    { name: 'the top of the range is 255', value: 125, range: [100, 125] as [number, number], level: 255 },
    { name: 'an exact level is not put one low', value: 13, range: [0, 221] as [number, number], level: 15 },
  ])('toEightBit: $name', ({ value, range, level }) => {
    expect(toEightBit(new Uint16Array([value]), range)[0]).toBe(level);
  });
});
