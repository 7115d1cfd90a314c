// The native pixel path in Chromium against serve mode: every TIFF variant gives the
// stretch levels, decoded pixels and record fields it gave when the page's own TIFF reader
// agreed with it to the byte (e2e/tiffVariants.golden.json); every PNG, JPEG and RAW
// variant imports with the web view's own levels (within one) and orientation; and the
// pictures a run sends (whole, tiles at the edges, example crops; with and without
// display adjustments) agree within what JPEG changes.

import type { Page } from '@playwright/test';
import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { buildTiff, greyPage, type FixturePage } from '../interface/images/tiffFixtures.testkit';
import { expect, seedStorage, test } from './fixtures';
import { projectsDir, waitForStore } from './store';
import type { Rect } from './hooks';

const ramp = (n: number, scale = 1, start = 0) => Array.from({ length: n }, (_, i) => start + i * scale);
const constant = (n: number, v: number) => Array(n).fill(v) as number[];
const noise = (n: number, top: number, seed: number) => {
  let s = seed;
  return Array.from({ length: n }, () => ((s = (s * 1103515245 + 12345) % 2147483648), Math.floor((s / 2147483648) * top)));
};

const OME =
  '<?xml version="1.0"?><OME><Image><Pixels PhysicalSizeX="500" PhysicalSizeXUnit="nm"><Channel ID="c0" Name="DAPI"/><Channel ID="c1" Name="GFP"/></Pixels></Image></OME>';

/** Built here with the page's own test writer, in both byte orders where it matters. */
function builtVariants(): { name: string; bytes: Uint8Array }[] {
  const cases: [string, FixturePage[], boolean?][] = [
    ['16-bit grey ramp', [greyPage(40, 25, 16, ramp(1000, 60))]],
    ['16-bit grey, big-endian', [greyPage(40, 25, 16, ramp(1000, 60))], true],
    ['16-bit grey, every sample equal', [greyPage(4, 4, 16, constant(16, 700))]],
    ['32-bit float, big-endian', [{ width: 8, height: 8, bits: 32, float: true, values: ramp(64, 0.25, -3) }], true],
    ['32-bit unsigned', [{ width: 8, height: 8, bits: 32, values: ramp(64, 70000) }]],
    // Non-finite samples set no end of the stretch.
    ...[Infinity, -Infinity, NaN].map((odd): [string, FixturePage[]] => [
      `32-bit float, one sample ${odd}`,
      [{ width: 64, height: 48, bits: 32, float: true, values: ramp(3072, 0.5).map((v, i) => (i === 70 ? odd : v)) }],
    ]),
    ['32-bit float, no finite sample', [{ width: 2, height: 2, bits: 32, float: true, values: [NaN, Infinity, -Infinity, NaN] }]],
    [
      'three 32-bit float pages, ±∞ in two',
      [
        { width: 8, height: 8, bits: 32, float: true, values: ramp(64, 0.25).map((v, i) => (i === 3 ? Infinity : v)) },
        { width: 8, height: 8, bits: 32, float: true, values: ramp(64, 2, -50).map((v, i) => (i === 9 ? -Infinity : v)) },
        { width: 8, height: 8, bits: 32, float: true, values: ramp(64, 100) },
      ],
    ],
    ['16-bit RGB page, one range', [{ width: 100, height: 10, bits: 16, samples: 3, values: ramp(1000).flatMap((i) => [i * 10, 5000, i]) }]],
    ['three 16-bit pages, own ranges', [100, 10000, 60000].map((top) => greyPage(10, 10, 16, ramp(100, top / 99)))],
    ['OME names and pixel size in nm', [greyPage(6, 5, 16, ramp(30, 77), { description: OME }), greyPage(6, 5, 16, ramp(30, 3))]],
    [
      'ImageJ hyperstack of two channels',
      ramp(20).map((i) =>
        greyPage(
          2,
          2,
          8,
          constant(4, 10 + i),
          i === 0 ? { description: 'ImageJ=1.54f\nimages=20\nchannels=2\nslices=10\nunit=micron\n', xResolution: [30769, 10000] } : {},
        ),
      ),
    ],
    [
      'plain stack, odd and reduced pages skipped',
      [
        greyPage(2, 2, 8, constant(4, 1)),
        greyPage(3, 2, 8, constant(6, 2)),
        greyPage(2, 2, 8, constant(4, 3), { subfileType: 1 }),
        ...ramp(7).map((i) => greyPage(2, 2, 8, constant(4, 4 + i), { pageName: ` canal ${i} ` })),
      ],
    ],
    ['bilevel without BitsPerSample', [greyPage(10, 2, 1, [1, 0, 1, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 1, 1, 1, 0, 1, 0, 1], { omitBits: true })]],
    [
      'bilevel, white is zero',
      [
        greyPage(
          10,
          2,
          1,
          ramp(20).map((i) => (i % 3 === 0 ? 1 : 0)),
          { photometric: 0 },
        ),
      ],
    ],
    ['8-bit grey, 1000 pixels per centimetre', [greyPage(9, 7, 8, noise(63, 256, 5), { xResolution: [1000, 1], resolutionUnit: 3 })]],
    ['8-bit RGB at 300 dpi', [{ width: 9, height: 7, bits: 8, samples: 3, values: noise(189, 256, 9), xResolution: [300, 1] }]],
    [
      '16-bit camera-sized noise, subsampled histogram',
      [
        greyPage(
          2100,
          2000,
          16,
          noise(2100 * 2000, 4096, 11).map((v, i) => v + (i % 2100) * 20),
        ),
      ],
    ],
  ];
  return cases.map(([name, pages, big]) => ({ name, bytes: new Uint8Array(buildTiff(pages, big)) }));
}

function pythonWith(modules: string): string {
  const python = ['python3', '/usr/bin/python3'].find((p) => spawnSync(p, ['-c', `import ${modules}`]).status === 0);
  if (python === undefined) throw new Error(`Python with ${modules} is needed (python3-tifffile, python3-numpy, python3-pil)`);
  return python;
}

/** Written by tifffile: signed, planar, 64-bit and float files. */
function tifffileVariants(): { name: string; bytes: Uint8Array }[] {
  const python = pythonWith('tifffile, numpy');
  const dir = mkdtempSync(join(tmpdir(), 'vireta-pixels-'));
  try {
    const run = spawnSync(python, [join(__dirname, '../testing/fixtures/tiff_variants.py'), dir], { encoding: 'utf8' });
    if (run.status !== 0) throw new Error(`tiff_variants.py failed: ${run.stderr}`);
    const manifest = JSON.parse(readFileSync(join(dir, 'manifest.json'), 'utf8')) as { name: string; file: string }[];
    return manifest.map((v) => ({ name: `tifffile: ${v.name}`, bytes: new Uint8Array(readFileSync(join(dir, v.file))) }));
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

/** Files written by testing/fixtures/picture_variants.py: PNG and JPEG of several bit depths, colour chunks, profiles and EXIF orientations; a DNG. */
function pictureVariants(): { name: string; file: string; bytes: Uint8Array }[] {
  const dir = mkdtempSync(join(tmpdir(), 'vireta-pictures-'));
  try {
    const run = spawnSync(pythonWith('numpy, PIL'), [join(__dirname, '../testing/fixtures/picture_variants.py'), dir], { encoding: 'utf8' });
    if (run.status !== 0) throw new Error(`picture_variants.py failed: ${run.stderr}`);
    const manifest = JSON.parse(readFileSync(join(dir, 'manifest.json'), 'utf8')) as { name: string; file: string }[];
    return manifest.map((v) => ({ ...v, bytes: new Uint8Array(readFileSync(join(dir, v.file))) }));
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

/**
 * Levels a row may stand apart from the web view's, beyond the one every row may: lcms2 and
 * Chromium's engine interpolate a CMYK profile's table each their own way.
 */
const TOLERANCE: Record<string, number> = { 'JPEG, CMYK with a CMYK profile': 3 };

interface PictureRow {
  name: string;
  error?: string;
  reference?: string;
  record?: string;
  stored?: { size: string; worst: number; first?: string };
  thumbnail?: { size: string; worst: number; first?: string };
  sent?: string;
}

interface Imported {
  error?: string;
  record: Record<string, unknown>;
  /** SHA-256 of the stored picture's RGBA samples, in hex. */
  rgba?: string;
}

/** What each variant imported as; VIRETA_WRITE_GOLDEN=1 writes it down from the build under test. */
const GOLDEN = join(__dirname, 'tiffVariants.golden.json');

async function importVariant(page: Page, root: string, name: string, bytes: Uint8Array, id: string): Promise<Imported> {
  return page.evaluate(
    async ({ root, name, b64, id }) => {
      const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
      const { invoke, encodeHeader } = window.__viretaChannel;
      let record: Record<string, unknown>;
      try {
        record = (await invoke('import_image', bytes, {
          headers: { 'x-root': encodeHeader(root), 'x-project': 'p_pixels', 'x-image': id, 'x-name': encodeHeader(`${name}.tif`) },
        })) as Record<string, unknown>;
      } catch (error) {
        // The channel rejects with a coded error.
        const { code, message } = error as { code: string; message: string };
        return { error: `${code}: ${message}`, record: {} };
      }
      const png = (await invoke('read_image', { root, project: 'p_pixels', image: id })) as ArrayBuffer;
      const bitmap = await createImageBitmap(new Blob([png], { type: 'image/png' }), { colorSpaceConversion: 'none', premultiplyAlpha: 'none' });
      const ctx = new OffscreenCanvas(bitmap.width, bitmap.height).getContext('2d')!;
      ctx.drawImage(bitmap, 0, 0);
      const digest = await crypto.subtle.digest('SHA-256', ctx.getImageData(0, 0, bitmap.width, bitmap.height).data);
      const { bytes: _size, thumbnail: _thumbnail, ...fields } = record;
      return { record: fields, rgba: Array.from(new Uint8Array(digest), (b) => b.toString(16).padStart(2, '0')).join('') };
    },
    { root, name, b64: Buffer.from(bytes).toString('base64'), id },
  );
}

test.describe('native pixels', () => {
  test.beforeEach(async ({ app, page }) => {
    await seedStorage(page, { 'vireta.settings': {} });
    await page.goto(app.url);
    await waitForStore(page);
    await page.waitForFunction(() => window.__viretaPixels && window.__viretaChannel);
  });

  test('every TIFF variant: the same levels, pixels and record fields as before', async ({ page }) => {
    const root = await projectsDir(page);
    // Pictures go only into a project folder that is there.
    mkdirSync(join(root, 'p_pixels'), { recursive: true });
    const variants = [...builtVariants(), ...tifffileVariants()];
    const imported: Record<string, Imported> = {};
    for (const [i, v] of variants.entries())
      imported[v.name] = await importVariant(page, root, v.name, v.bytes, `img_px${String(i).padStart(4, '0')}`);
    if (process.env.VIRETA_WRITE_GOLDEN === '1') writeFileSync(GOLDEN, `${JSON.stringify(imported, null, 2)}\n`);
    expect(existsSync(GOLDEN), GOLDEN).toBe(true);
    const golden = JSON.parse(readFileSync(GOLDEN, 'utf8')) as Record<string, Imported>;
    expect(Object.keys(imported)).toEqual(Object.keys(golden));
    // Soft: every variant that moved is told, not only the first.
    for (const v of variants) expect.soft(imported[v.name], v.name).toEqual(golden[v.name]);
  });

  test("every PNG, JPEG and RAW variant: the web view's own levels and orientation, in the picture, its thumbnail and what a run sends", async ({
    page,
  }) => {
    const root = await projectsDir(page);
    // Pictures go only into a project folder that is there.
    mkdirSync(join(root, 'p_pixels'), { recursive: true });
    const rows: PictureRow[] = [];
    for (const [i, v] of pictureVariants().entries()) {
      const row = await page.evaluate(
        async ({ root, name, b64, id, tolerance }) => {
          const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
          const pixels = (source: CanvasImageSource, width: number, height: number) => {
            const canvas = new OffscreenCanvas(width, height);
            const ctx = canvas.getContext('2d')!;
            ctx.drawImage(source, 0, 0);
            return ctx.getImageData(0, 0, width, height).data;
          };
          const bitmapOf = (data: BlobPart, type: string) =>
            createImageBitmap(new Blob([data], { type }), { colorSpaceConversion: 'none', premultiplyAlpha: 'none' });
          const { invoke, encodeHeader } = window.__viretaChannel;
          // The page's own reading: the web view's decoder drawn onto a canvas (of the developed PNG, for RAW).
          const raw = name.endsWith('.dng')
            ? ((await invoke('decode_raw', bytes, { headers: { 'x-name': encodeHeader(name) } })) as ArrayBuffer)
            : null;
          const url = URL.createObjectURL(new Blob([raw ?? bytes]));
          const img = new Image();
          img.src = url;
          await img.decode();
          URL.revokeObjectURL(url);
          const reference = { width: img.naturalWidth, height: img.naturalHeight, data: pixels(img, img.naturalWidth, img.naturalHeight) };
          let record: Record<string, unknown>;
          try {
            record = (await invoke('import_image', bytes, {
              headers: { 'x-root': encodeHeader(root), 'x-project': 'p_pixels', 'x-image': id, 'x-name': encodeHeader(name) },
            })) as Record<string, unknown>;
          } catch (error) {
            const { code, message } = error as { code: string; message: string };
            return { error: `${code}: ${message}` };
          }
          const compare = (bitmap: ImageBitmap) => {
            const data = pixels(bitmap, bitmap.width, bitmap.height);
            let worst = 0;
            let first: string | undefined;
            if (bitmap.width !== reference.width || bitmap.height !== reference.height) return { size: `${bitmap.width}×${bitmap.height}`, worst };
            for (let j = 0; j < data.length; j++) {
              const d = Math.abs(data[j] - reference.data[j]);
              if (d > tolerance) first ??= `byte ${j}: native ${data[j]}, web view ${reference.data[j]}`;
              worst = Math.max(worst, d);
            }
            return { size: `${bitmap.width}×${bitmap.height}`, worst, first };
          };
          const stored = compare(await bitmapOf((await invoke('read_image', { root, project: 'p_pixels', image: id })) as ArrayBuffer, 'image/png'));
          // Pictures this small are their own thumbnail.
          const thumbnail = compare(
            await bitmapOf(
              Uint8Array.from(atob(record.thumbnail as string), (c) => c.charCodeAt(0)),
              'image/png',
            ),
          );
          const sent = await window.__viretaPixels!.nativePreparer(root, 'p_pixels').picture(id);
          const sentBitmap = await bitmapOf(
            Uint8Array.from(atob(sent.base64), (c) => c.charCodeAt(0)),
            'image/jpeg',
          );
          return {
            reference: `${reference.width}×${reference.height}`,
            record: `${String(record.width)}×${String(record.height)}`,
            stored,
            thumbnail,
            sent: `${sentBitmap.width}×${sentBitmap.height}`,
          };
        },
        {
          root,
          name: `${v.name}.${v.file.split('.').pop()}`,
          b64: Buffer.from(v.bytes).toString('base64'),
          id: `img_pv${String(i).padStart(4, '0')}`,
          tolerance: TOLERANCE[v.name] ?? 1,
        },
      );
      rows.push({ name: v.name, ...(row as Omit<PictureRow, 'name'>) });
    }
    console.log(rows.map((r) => `${r.name}: ${r.reference} ±${r.stored?.worst}`).join('\n'));
    for (const r of rows) {
      expect(r.error, r.name).toBeUndefined();
      const size = r.reference;
      expect({ record: r.record, stored: r.stored?.size, thumbnail: r.thumbnail?.size, sent: r.sent }, r.name).toEqual({
        record: size,
        stored: size,
        thumbnail: size,
        sent: size,
      });
      // Within one level of the web view's own decoding (or the row's TOLERANCE).
      expect(r.stored?.first, `${r.name}: stored picture`).toBeUndefined();
      expect(r.thumbnail?.first, `${r.name}: thumbnail`).toBeUndefined();
    }
  });

  test('whole pictures, edge tiles and crops, with and without display adjustments, agree within JPEG', async ({ page }) => {
    const root = await projectsDir(page);
    // Pictures go only into a project folder that is there.
    mkdirSync(join(root, 'p_prep'), { recursive: true });
    const rows = await page.evaluate(async (root) => {
      const { invoke, encodeHeader } = window.__viretaChannel;
      const px = window.__viretaPixels!;
      // A 3000 × 2000 picture of cells on a ground with a gradient and fine texture.
      const canvas = document.createElement('canvas');
      canvas.width = 3000;
      canvas.height = 2000;
      const ctx = canvas.getContext('2d')!;
      const ground = ctx.createLinearGradient(0, 0, 3000, 2000);
      ground.addColorStop(0, '#102030');
      ground.addColorStop(1, '#304050');
      ctx.fillStyle = ground;
      ctx.fillRect(0, 0, 3000, 2000);
      for (let i = 0; i < 900; i++) {
        ctx.fillStyle = `hsl(${(i * 37) % 360} 70% ${35 + (i % 40)}%)`;
        ctx.beginPath();
        ctx.arc((i * 7919) % 3000, (i * 104729) % 2000, 6 + (i % 30), 0, Math.PI * 2);
        ctx.fill();
      }
      const png = new Uint8Array(await (await new Promise<Blob>((r) => canvas.toBlob((b) => r(b!), 'image/png'))).arrayBuffer());
      await invoke('write_image', png, { headers: { 'x-root': encodeHeader(root), 'x-project': 'p_prep', 'x-image': 'img_prep' } });
      const url = URL.createObjectURL(new Blob([png], { type: 'image/png' }));
      const img = new Image();
      img.src = url;
      await img.decode();

      const ch = (over: object = {}) => ({ name: 'c', visible: true, min: 0, max: 255, gamma: 1, ...over });
      const displays: [string, unknown][] = [
        ['sin ajustes', undefined],
        [
          'ventana y gamma por canal',
          { channels: [ch({ min: 20, max: 200 }), ch({ gamma: 2 }), ch({ visible: false })], lut: null, invert: false, applyToAI: true },
        ],
        [
          'un canal con Fire',
          { channels: [ch({ min: 10, max: 180 }), ch({ visible: false }), ch({ visible: false })], lut: 'fire', invert: false, applyToAI: true },
        ],
        [
          'dos canales, mapa e inversión',
          { channels: [ch(), ch({ min: 40 }), ch({ visible: false })], lut: 'inferno', invert: true, applyToAI: true },
        ],
      ];
      const regions: [string, Rect | { box: Rect } | undefined][] = [
        ['entera, reducida', undefined],
        ['mosaico del borde derecho inferior', { x: 1464, y: 464, w: 1536, h: 1536 }],
        ['mosaico angosto del borde, reducido', { x: 0, y: 0, w: 3000, h: 300 }],
        ['recorte ampliado', { box: { x: 0.4, y: 0.3, w: 10 / 3000, h: 10 / 2000 } }],
        ['recorte reducido en la esquina', { box: { x: 0.9, y: 0.9, w: 0.1, h: 0.1 } }],
      ];
      const decode = async (b64: string) => {
        const bitmap = await createImageBitmap(new Blob([Uint8Array.from(atob(b64), (c) => c.charCodeAt(0))], { type: 'image/jpeg' }));
        const c = new OffscreenCanvas(bitmap.width, bitmap.height);
        const x = c.getContext('2d')!;
        x.drawImage(bitmap, 0, 0);
        return { width: bitmap.width, height: bitmap.height, data: x.getImageData(0, 0, bitmap.width, bitmap.height).data };
      };
      const out: { name: string; size: string; nativeSize: string; psnr: number }[] = [];
      for (const [displayName, display] of displays) {
        const native = px.nativePreparer(root, 'p_prep', display);
        for (const [regionName, region] of regions) {
          let mine;
          let theirs;
          if (region && 'box' in region) {
            const g = px.cropGeometry(3000, 2000, region.box);
            mine = await px.onPage(img, g.source, g.width, g.height, display, 0.9);
            theirs = await native.crop('img_prep', region.box);
          } else {
            const source = region ?? { x: 0, y: 0, w: 3000, h: 2000 };
            const size = px.preparedSize(source.w, source.h);
            mine = await px.onPage(img, source, size.width, size.height, display, 0.92);
            theirs = await native.picture('img_prep', region);
          }
          const a = await decode(mine.base64);
          const b = await decode(theirs.base64);
          let sum = 0;
          let n = 0;
          if (a.width === b.width && a.height === b.height) {
            for (let i = 0; i < a.data.length; i++) {
              if (i % 4 === 3) continue;
              const d = a.data[i] - b.data[i];
              sum += d * d;
              n++;
            }
          }
          const psnr = n === 0 ? 0 : sum === 0 ? 99 : 10 * Math.log10((255 * 255) / (sum / n));
          out.push({
            name: `${displayName} · ${regionName}`,
            size: `${a.width}×${a.height}`,
            nativeSize: `${b.width}×${b.height}`,
            psnr: Math.round(psnr * 10) / 10,
          });
        }
      }
      URL.revokeObjectURL(url);
      return out;
    }, root);
    console.log(rows.map((r) => `${r.name}: ${r.size} ${r.psnr} dB`).join('\n'));
    for (const r of rows) {
      expect(r.nativeSize, r.name).toBe(r.size);
      // Two JPEG encoders and two bicubic scalers: what is left apart is noise well below what an eye or a model sees.
      expect(r.psnr, r.name).toBeGreaterThan(30);
    }
  });
});
