// Small hostile files through the training screen's "Agregar imágenes", after a control
// picture: each is refused with its message or drawn as it should be, the page answers
// while each is in work, and the control picture stays. The JPEG-in-TIFF files that sent
// the page's former TIFF reader to gigabytes are written by testing/fixtures/tiff_jpeg.py;
// after them neither the tab nor Vireta holds 2 GB, and Vireta still answers.

import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from '@playwright/test';
import {
  bigTiffDeclaring,
  BOMB_SIZE,
  CMYK_GRADIENT_COLOURS,
  cmykGradientTiff,
  compressedStripsTiff,
  deflateBomb,
  FAN_PAGE_LEVELS,
  gradientValues,
  lzwBomb,
  pngWithHugeChunk,
  progressiveJpegDeclaring,
  selfLoopTiff,
  subIfdFan,
  tagBombVersion43,
  twelveBitGradientTiff,
} from '../interface/images/hostileFiles.testkit';
import { codedTiff, faxPicture, greyJpeg, packRows } from '../interface/images/tiffCodecs.testkit';
import { CONDITION_MS } from './budget';
import { expect, seedStorage, SIGNED_IN, test } from './fixtures';
import { waitForStore } from './store';
import { createProjectWithPictures, writeTrainingPictures } from './trainingFixtures';

interface Drawn {
  width: number;
  height: number;
  /** Opaque grey levels or colours expected at some pixels, [x, y, level or [r, g, b]]. */
  levels: [number, number, number | [number, number, number]][];
}

interface Case {
  file: string;
  bytes: Uint8Array;
  /** The words the failure shows, when the file may be refused. */
  refusal?: string | RegExp;
  drawn?: Drawn;
}

const DAMAGED_TIFF = /El archivo TIFF está dañado: .+/;
// A refusal in the user's words: the import's own wordings of a damaged file, a size, or a picture it cannot draw.
const SPANISH_REFUSAL = /: (El archivo TIFF|La imagen|No se) .+/;
const twelveBit = gradientValues(12);
// Nothing of the bombs is unpacked past the page's bytes, all zeros: white wherever it is looked at.
const WHITE: Drawn = { ...BOMB_SIZE, levels: [0, 31, 47].map((y): [number, number, number] => [y, y, 255]) };
// One megabyte of LZW named by all three strips of 16 rows: some 8 GB for a reader that unpacks it whole each time.
const LZW_BOMB = lzwBomb();
const lzwBombTiff = () =>
  compressedStripsTiff({ ...BOMB_SIZE, samples: 4, rowsPerStrip: 16, compression: 5, strips: [LZW_BOMB, LZW_BOMB, LZW_BOMB] });
const deflateBombTiff = () =>
  compressedStripsTiff({ ...BOMB_SIZE, samples: 4, rowsPerStrip: BOMB_SIZE.height, compression: 8, strips: [deflateBomb()] });

// ImageWidth written twice, the same both times: libtiff keeps the first, and the page's
// former reader kept the last and then drew the file its own way.
const TWICE = { width: 64, height: 48, widthFirstSaid: 64 };
const jpegTiff = (strip: Uint8Array) => codedTiff({ ...TWICE, bits: 8, compression: 7, strips: [strip] });
const flatJpeg = greyJpeg(TWICE);
const FAX_PICTURE = faxPicture(TWICE.width, TWICE.height);
// Every pixel of the fax picture: a fax is drawn exactly.
const FAX_DRAWN: Drawn = {
  ...TWICE,
  levels: FAX_PICTURE.flatMap((row, y) => Array.from(row, (black, x): [number, number, number] => [x, y, black ? 0 : 255])),
};
const FLAT_GREY = (width: number, height: number): Drawn => ({
  width,
  height,
  levels: [
    [0, 0, 128],
    [width - 1, height - 1, 128],
  ],
});

/** FAX_PICTURE coded by tiffcp's fax coders (`-c g3`, `-c g3:2d`, `-c g4`) from its uncompressed page. */
function faxFiles(dir: string): Case[] {
  const plain = join(dir, 'fax_sin_comprimir.tif');
  writeFileSync(plain, codedTiff({ width: TWICE.width, height: TWICE.height, bits: 1, compression: 1, strips: [packRows(FAX_PICTURE)] }));
  return ['g3', 'g3:2d', 'g4'].map((coding) => {
    const file = `fax_${coding.replace(':', '_')}.tif`;
    const run = spawnSync('tiffcp', ['-c', coding, plain, join(dir, file)], { encoding: 'utf8' });
    if (run.status !== 0) throw new Error(`tiffcp failed (apt-get install libtiff-tools): ${run.stderr}`);
    return { file, bytes: new Uint8Array(readFileSync(join(dir, file))), drawn: FAX_DRAWN };
  });
}

/** The JPEG-in-TIFF files that take a reader to gigabytes: each refused in words, or drawn flat grey as its data hold. */
function gigabyteFiles(dir: string): Case[] {
  const python = ['/usr/bin/python3', 'python3'].find((p) => spawnSync(p, ['-c', 'import tifffile, numpy, PIL']).status === 0);
  if (python === undefined) throw new Error('Python with tifffile, numpy and PIL is needed (python3-tifffile, python3-numpy, python3-pil)');
  const run = spawnSync(python, [join(__dirname, '../testing/fixtures/tiff_jpeg.py'), 'write', dir], { encoding: 'utf8' });
  if (run.status !== 0) throw new Error(`tiff_jpeg.py failed: ${run.stderr}`);
  const drawn: Record<string, Drawn> = {
    'jpeg_disfrazado.tif': FLAT_GREY(64, 48),
    'jpeg_100_tiras.tif': FLAT_GREY(64, 100),
    'jpeg_mosaico_16384.tif': FLAT_GREY(64, 64),
    'g4_65535_muestras.tif': {
      width: 256,
      height: 256,
      levels: [
        [0, 0, 255],
        [255, 255, 255],
      ],
    },
  };
  return (JSON.parse(run.stdout) as { hostile: string[] }).hostile.map((file) => ({
    file,
    bytes: new Uint8Array(readFileSync(join(dir, file))),
    refusal: SPANISH_REFUSAL,
    drawn: drawn[file],
  }));
}

const CASES: Case[] = [
  // Whichever reader refuses it, the refusal names the file and says why.
  { file: 'ztxt_2gib.png', bytes: pngWithHugeChunk(), refusal: /ztxt_2gib\.png: .+/ },
  {
    file: 'progresiva.jpg',
    bytes: progressiveJpegDeclaring(16384, 10922),
    refusal: 'La imagen necesita 1,2 GB de memoria para leerse; se admiten hasta 1 GB',
  },
  { file: 'bucle.tif', bytes: selfLoopTiff(), refusal: DAMAGED_TIFF },
  { file: 'etiquetas_v43.tif', bytes: tagBombVersion43(), refusal: DAMAGED_TIFF },
  {
    file: 'abanico_subifd.tif',
    bytes: subIfdFan(),
    // The native reader follows no SubIFD and draws the page; the page's own refuses the fan.
    refusal: DAMAGED_TIFF,
    drawn: { width: 2, height: 2, levels: FAN_PAGE_LEVELS.map((level, i): [number, number, number] => [i % 2, i >> 1, level]) },
  },
  {
    file: 'doce_bits.tif',
    bytes: twelveBitGradientTiff(),
    drawn: {
      width: 61,
      height: 37,
      // Stretched between its extremes: the top row white, the middle mid-grey, the bottom black.
      levels: [0, 18, 36].map((row): [number, number, number] => [30, row, Math.trunc((twelveBit[row * 61] * 255) / 4095)]),
    },
  },
  // The native reader leaves CMYK to the page's, whose worker unpacks deflate as well as LZW.
  { file: 'cmyk_zip.tif', bytes: cmykGradientTiff(8), drawn: { ...BOMB_SIZE, levels: CMYK_GRADIENT_COLOURS } },
  // A megabyte of LZW and 3 MB of deflate that unpack to gigabytes: refused or drawn, and soon.
  { file: 'cmyk_lzw_bomba.tif', bytes: lzwBombTiff(), refusal: DAMAGED_TIFF, drawn: WHITE },
  { file: 'cmyk_zip_bomba.tif', bytes: deflateBombTiff(), refusal: DAMAGED_TIFF, drawn: WHITE },
  // 4 MB whose JPEG frame says 32768 × 32768: gigabytes and minutes for a reader that takes the frame's word.
  {
    file: 'jpeg_32768.tif',
    bytes: jpegTiff(greyJpeg({ width: 32768, height: 32768, scanBytes: 4 << 20 })),
    refusal: DAMAGED_TIFF,
  },
  { file: 'jpeg_gris.tif', bytes: jpegTiff(flatJpeg), drawn: FLAT_GREY(64, 48) },
  // Damaged JPEG strips.
  { file: 'jpeg_sin_inicio.tif', bytes: jpegTiff(flatJpeg.subarray(2)), refusal: DAMAGED_TIFF },
  { file: 'jpeg_cortado.tif', bytes: jpegTiff(flatJpeg.subarray(0, flatJpeg.indexOf(0xc0, 2) + 5)), refusal: DAMAGED_TIFF },
  { file: 'jpeg_componente.tif', bytes: jpegTiff(greyJpeg({ ...TWICE, scanIds: [2] })), refusal: DAMAGED_TIFF },
  // 64 KB fax strips of zeros, which no code reads: minutes and gigabytes for a reader that looks a bit at a time.
  ...([3, 4] as const).map((compression) => ({
    file: `fax_g${compression}_ceros.tif`,
    bytes: codedTiff({ ...TWICE, bits: 1, compression, strips: [new Uint8Array(64 * 1024)] }),
    refusal: DAMAGED_TIFF,
    drawn: { ...TWICE, levels: [[0, 0, 255] as [number, number, number]] },
  })),
  {
    file: 'bigtiff.tif',
    bytes: bigTiffDeclaring(100000, 100000),
    refusal: 'La imagen mide 100000 × 100000 píxeles; se admiten hasta 16384 × 16384 (268 millones de píxeles)',
  },
];

/** 2 when the page evaluates a trivial expression within the budget; what it got otherwise. */
async function pageAnswers(page: Page): Promise<unknown> {
  return Promise.race([page.evaluate(() => 1 + 1), new Promise((resolve) => setTimeout(() => resolve('no answer'), CONDITION_MS))]);
}

/** Each asked pixel of the picture on the canvas as [r, g, b, a], once it is `width` × `height`. */
async function pixelsShown(page: Page, drawn: Drawn): Promise<number[][]> {
  const picture = page.locator('img.ic-picture');
  await expect(picture).toHaveJSProperty('naturalWidth', drawn.width);
  await expect(picture).toHaveJSProperty('naturalHeight', drawn.height);
  return picture.evaluate((img: HTMLImageElement, levels) => {
    const canvas = document.createElement('canvas');
    canvas.width = img.naturalWidth;
    canvas.height = img.naturalHeight;
    const ctx = canvas.getContext('2d')!;
    ctx.drawImage(img, 0, 0);
    return levels.map(([x, y]) => Array.from(ctx.getImageData(x, y, 1, 1).data));
  }, drawn.levels);
}

/** What pixelsShown reads where `drawn` is right. */
function pixelsExpected(drawn: Drawn): number[][] {
  return drawn.levels.map(([, , v]) => (typeof v === 'number' ? [v, v, v, 255] : [...v, 255]));
}

test('hostile pictures through "Agregar imágenes": each refused with its words or drawn right, the page answering, the control picture kept', async ({
  app,
  page,
}) => {
  const written = mkdtempSync(join(tmpdir(), 'vireta-hostile-'));
  let cases: Case[];
  try {
    cases = [...CASES, ...faxFiles(written), ...gigabyteFiles(written)];
  } finally {
    rmSync(written, { recursive: true, force: true });
  }
  await seedStorage(page, SIGNED_IN);
  await page.goto(app.url);
  await waitForStore(page);
  const control = (await writeTrainingPictures(page, app.home)).png;
  for (const c of cases) writeFileSync(join(app.home, c.file), c.bytes);
  await createProjectWithPictures(page, 'Archivos hostiles', [control]);
  const rows = page.locator('.tr-image-row');
  await expect(rows).toHaveCount(1);

  const timings: string[] = [];
  for (const c of cases) {
    await test.step(c.file, async () => {
      const before = await rows.count();
      await page.getByRole('button', { name: 'Agregar imágenes' }).first().click();
      const dialog = page.getByRole('dialog');
      await dialog.getByRole('option', { name: c.file }).click();
      const start = Date.now();
      await dialog.getByRole('button', { name: 'Abrir' }).click();
      // The page answers while the file is in work.
      expect(await pageAnswers(page), c.file).toBe(2);

      const refused = page.getByRole('status').filter({ hasText: `${c.file}: ` });
      const added = rows.filter({ hasText: c.file });
      await expect(refused.or(added).first()).toBeVisible();
      const took = Date.now() - start;
      if (await refused.isVisible()) {
        timings.push(`${c.file}: refused in ${took} ms: ${await refused.innerText()}`);
        expect(c.refusal, `${c.file} was refused: ${await refused.innerText()}`).toBeDefined();
        await expect(refused).toContainText(c.refusal!);
        await expect(rows).toHaveCount(before);
      } else {
        timings.push(`${c.file}: drawn in ${took} ms`);
        expect(c.drawn, `${c.file} was imported`).toBeDefined();
        await expect(added).toHaveClass(/selected/);
        expect(await pixelsShown(page, c.drawn!), c.file).toEqual(pixelsExpected(c.drawn!));
      }
      expect(await pageAnswers(page), c.file).toBe(2);
      await expect(rows.first()).toContainText(control);
      // Toasts left open would cover the dialog of the next file.
      const close = page.getByRole('status').getByRole('button', { name: 'Cerrar' });
      // Clicked in the page, all at once: a toast may close by itself between a count and a click.
      await close.evaluateAll((buttons) => buttons.forEach((b) => (b as HTMLButtonElement).click()));
      await expect(close).toHaveCount(0);
    });
  }
  console.log(timings.join('\n'));

  // The control picture is still there and still shows.
  await rows.filter({ hasText: control }).click();
  await expect(page.locator('img.ic-picture')).toHaveJSProperty('naturalWidth', 800);

  // Neither the tab nor Vireta came near 2 GB on the way, and Vireta still answers.
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Performance.enable');
  const { metrics } = await cdp.send('Performance.getMetrics');
  const heap = metrics.find((m) => m.name === 'JSHeapUsedSize')?.value;
  expect(heap, "the tab's JavaScript heap").toBeLessThan(GIB2);
  expect(peakResidentBytes(app.process.pid!), 'the peak resident memory of Vireta').toBeLessThan(GIB2);
  expect(app.process.exitCode).toBeNull();
  expect(await page.evaluate(() => window.__viretaChannel.invoke('test_json', { root: 'vivo' }))).toEqual({ root: 'vivo', id: null });
});

const GIB2 = 2 * 1024 ** 3;

/** The most memory the process has held at once (VmHWM), in bytes. */
function peakResidentBytes(pid: number): number {
  const line = readFileSync(`/proc/${pid}/status`, 'utf8')
    .split('\n')
    .find((l) => l.startsWith('VmHWM:'));
  if (line === undefined) throw new Error(`no VmHWM for process ${pid}`);
  return Number(/(\d+) kB/.exec(line)![1]) * 1024;
}
