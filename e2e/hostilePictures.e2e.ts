// Small hostile files through the training screen's "Agregar imágenes", after a control
// picture: each is refused with its message or drawn as it should be, the page answers
// while each is in work, and the control picture stays.

import { writeFileSync } from 'node:fs';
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
import { codedTiff, faxEncode, faxPicture, greyJpeg } from '../interface/images/tiffCodecs.testkit';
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
  /** The words the failure shows; either reader may refuse (the native one, or the page's when it is left the file). */
  refusal?: string | RegExp;
  drawn?: Drawn;
}

const DAMAGED_TIFF = /El archivo TIFF está dañado: .+/;
const twelveBit = gradientValues(12);
// Nothing of the bombs is unpacked past the page's bytes, all zeros: white wherever it is looked at.
const WHITE: Drawn = { ...BOMB_SIZE, levels: [0, 31, 47].map((y): [number, number, number] => [y, y, 255]) };
// One megabyte of LZW named by all three strips of 16 rows: some 8 GB for a reader that unpacks it whole each time.
const LZW_BOMB = lzwBomb();
const lzwBombTiff = () =>
  compressedStripsTiff({ ...BOMB_SIZE, samples: 4, rowsPerStrip: 16, compression: 5, strips: [LZW_BOMB, LZW_BOMB, LZW_BOMB] });
const deflateBombTiff = () =>
  compressedStripsTiff({ ...BOMB_SIZE, samples: 4, rowsPerStrip: BOMB_SIZE.height, compression: 8, strips: [deflateBomb()] });

// ImageWidth written twice: the native reader keeps the first, the page's the last, so the
// native import leaves each of these files to the page's reader, with any compression.
const TWICE = { width: 64, height: 48, widthFirstSaid: 65 };
const JPEG_DAMAGED = 'El archivo TIFF está dañado: sus datos JPEG no se pueden leer';
const FAX_DAMAGED = 'El archivo TIFF está dañado: sus datos CCITT (fax) no se pueden leer';
const jpegTiff = (strip: Uint8Array) => codedTiff({ ...TWICE, bits: 8, compression: 7, strips: [strip] });
const flatJpeg = greyJpeg(TWICE);
const FAX_PICTURE = faxPicture(TWICE.width, TWICE.height);
const faxLevels = ([x, y]: [number, number]): [number, number, number] => [x, y, FAX_PICTURE[y][x] ? 0 : 255];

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
    refusal: 'El archivo TIFF está dañado: sus datos JPEG declaran 32768 × 32768 píxeles donde caben 64 × 48',
  },
  {
    file: 'jpeg_gris.tif',
    bytes: jpegTiff(flatJpeg),
    drawn: {
      ...TWICE,
      levels: [
        [0, 0, 128],
        [63, 47, 128],
      ],
    },
  },
  // Damaged JPEG strips, which utif2 refuses in its developers' words or not at all.
  { file: 'jpeg_sin_inicio.tif', bytes: jpegTiff(flatJpeg.subarray(2)), refusal: JPEG_DAMAGED },
  { file: 'jpeg_cortado.tif', bytes: jpegTiff(flatJpeg.subarray(0, flatJpeg.indexOf(0xc0, 2) + 5)), refusal: JPEG_DAMAGED },
  { file: 'jpeg_componente.tif', bytes: jpegTiff(greyJpeg({ ...TWICE, scanIds: [2] })), refusal: JPEG_DAMAGED },
  // 64 KB fax strips of zeros, which no code reads: minutes and gigabytes for a reader that looks a bit at a time.
  ...([3, 4] as const).map((compression) => ({
    file: `fax_g${compression}_ceros.tif`,
    bytes: codedTiff({ ...TWICE, bits: 1, compression, strips: [new Uint8Array(64 * 1024)] }),
    refusal: FAX_DAMAGED,
  })),
  {
    file: 'fax_g4.tif',
    bytes: codedTiff({ ...TWICE, bits: 1, compression: 4, strips: [faxEncode(FAX_PICTURE, 4)] }),
    drawn: {
      ...TWICE,
      levels: (
        [
          [0, 0],
          [32, 24],
          [1, 40],
          [63, 47],
        ] as [number, number][]
      ).map(faxLevels),
    },
  },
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
  await seedStorage(page, SIGNED_IN);
  await page.goto(app.url);
  await waitForStore(page);
  const control = (await writeTrainingPictures(page, app.home)).png;
  for (const c of CASES) writeFileSync(join(app.home, c.file), c.bytes);
  await createProjectWithPictures(page, 'Archivos hostiles', [control]);
  const rows = page.locator('.tr-image-row');
  await expect(rows).toHaveCount(1);

  const timings: string[] = [];
  for (const c of CASES) {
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
      while ((await close.count()) > 0) await close.first().click();
    });
  }
  console.log(timings.join('\n'));

  // The control picture is still there and still shows.
  await rows.filter({ hasText: control }).click();
  await expect(page.locator('img.ic-picture')).toHaveJSProperty('naturalWidth', 800);
});
