import { zlibSync } from 'fflate';
import { describe, expect, it } from 'vitest';
import { readTiff } from './tiff';
import { DAMAGED_DATA } from './tiffDirectories';
import { buildTiff, lzwEncode } from './tiffFixtures.testkit';

const WIDTH = 7;
const HEIGHT = 5;
const ROWS_PER_STRIP = 2;

/** Each pixel's cyan, magenta, yellow, black and alpha: red to blue across, darker down, fading. */
const LEVELS = Array.from({ length: WIDTH * HEIGHT }, (_, i) => {
  const [x, y] = [i % WIDTH, Math.floor(i / WIDTH)];
  const t = Math.round((x * 255) / (WIDTH - 1));
  return [t, 255, 255 - t, y * 40, 255 - x * 30];
});

interface CmykFile {
  bits: 8 | 16;
  planar?: boolean;
  /** 1 none, 5 LZW, 8 deflate. */
  compression?: 1 | 5 | 8;
  predictor?: boolean;
  bigEndian?: boolean;
  alpha?: boolean;
}

/**
 * LEVELS as a CMYK file of strips of two rows; a 16-bit sample is its 8-bit level × 257,
 * whose high byte is the level itself.
 */
function cmykTiff({ bits, planar = false, compression = 1, predictor = false, bigEndian = false, alpha = false }: CmykFile): Uint8Array {
  const spp = alpha ? 5 : 4;
  const le = !bigEndian;
  const size = bits / 8;
  // Each strip's samples in the order the file holds them: one plane, or all of a pixel's.
  const strips: number[][] = [];
  for (const plane of planar ? [0, 1, 2, 3, 4].slice(0, spp) : [-1]) {
    const perPixel = plane < 0 ? spp : 1;
    for (let y0 = 0; y0 < HEIGHT; y0 += ROWS_PER_STRIP) {
      const strip: number[] = [];
      for (let y = y0; y < Math.min(HEIGHT, y0 + ROWS_PER_STRIP); y++) {
        const row = LEVELS.slice(y * WIDTH, (y + 1) * WIDTH).flatMap((p) =>
          (plane < 0 ? p.slice(0, spp) : [p[plane]]).map((v) => (bits === 16 ? v * 257 : v)),
        );
        // Horizontal differencing, each sample from the same sample of the pixel before, wrapping.
        const stored = predictor ? row.map((v, i) => (i < perPixel ? v : (v - row[i - perPixel]) & ((1 << bits) - 1))) : row;
        strip.push(...stored);
      }
      strips.push(strip);
    }
  }
  const packed = strips.map((samples) => {
    const view = new DataView(new ArrayBuffer(samples.length * size));
    samples.forEach((v, i) => (size === 2 ? view.setUint16(i * 2, v, le) : view.setUint8(i, v)));
    const raw = new Uint8Array(view.buffer);
    return compression === 5 ? lzwEncode(raw) : compression === 8 ? zlibSync(raw) : raw;
  });
  const tags: [tag: number, type: 3 | 4, values: number[]][] = [
    [256, 4, [WIDTH]],
    [257, 4, [HEIGHT]],
    [258, 3, Array<number>(spp).fill(bits)],
    [259, 3, [compression]],
    [262, 3, [5]],
    [273, 4, []],
    [277, 3, [spp]],
    [278, 4, [ROWS_PER_STRIP]],
    [279, 4, packed.map((s) => s.length)],
    [284, 3, [planar ? 2 : 1]],
    ...(predictor ? [[317, 3, [2]] as [number, 3, number[]]] : []),
    ...(alpha ? [[338, 3, [2]] as [number, 3, number[]]] : []),
  ];
  const listsAt = 8 + 2 + tags.length * 12 + 4;
  // Room for every list, whether or not it fits in its entry.
  const dataAt = listsAt + tags.reduce((n, [, , values]) => n + values.length * 4, 0) + packed.length * 4;
  let at = dataAt;
  for (const s of packed) {
    tags.find(([tag]) => tag === 273)![2].push(at);
    at += s.length;
  }
  const view = new DataView(new ArrayBuffer(at));
  view.setUint16(0, le ? 0x4949 : 0x4d4d);
  view.setUint16(2, 42, le);
  view.setUint32(4, 8, le);
  view.setUint16(8, tags.length, le);
  let listAt = listsAt;
  tags.forEach(([tag, type, values], i) => {
    const entry = 10 + i * 12;
    view.setUint16(entry, tag, le);
    view.setUint16(entry + 2, type, le);
    view.setUint32(entry + 4, values.length, le);
    const width = type === 3 ? 2 : 4;
    const inline = values.length * width <= 4;
    const base = inline ? entry + 8 : listAt;
    if (!inline) {
      view.setUint32(entry + 8, listAt, le);
      listAt += values.length * 4;
    }
    values.forEach((v, j) => (type === 3 ? view.setUint16(base + j * width, v, le) : view.setUint32(base + j * width, v, le)));
  });
  const bytes = new Uint8Array(view.buffer);
  packed.forEach((s, i) => bytes.set(s, tags.find(([tag]) => tag === 273)![2][i]));
  return bytes;
}

const pixel = (rgba: ArrayLike<number>, x: number, y: number) => Array.from({ length: 4 }, (_, c) => rgba[(y * WIDTH + x) * 4 + c]);

describe('CMYK pages the conversion of 8-bit pixels does not draw', () => {
  // The 8-bit twin, with its samples kept together, is drawn by utif2's own conversion.
  const twin = readTiff(cmykTiff({ bits: 8 }));

  it('draws the 8-bit twin red to blue, darker down', () => {
    expect([pixel(twin.rgba, 0, 0), pixel(twin.rgba, WIDTH - 1, 0), pixel(twin.rgba, 0, 4), pixel(twin.rgba, WIDTH - 1, 4)]).toEqual([
      [255, 0, 0, 255],
      [0, 0, 255, 255],
      [95, 0, 0, 255],
      [0, 0, 95, 255],
    ]);
  });

  const layouts: CmykFile[] = [
    { bits: 16 },
    { bits: 16, bigEndian: true },
    { bits: 16, compression: 5, predictor: true },
    { bits: 16, compression: 8, predictor: true },
    { bits: 16, compression: 8, bigEndian: true, predictor: true },
    { bits: 8, planar: true },
    { bits: 8, planar: true, compression: 5, predictor: true },
    { bits: 8, planar: true, compression: 8 },
    { bits: 16, planar: true },
    { bits: 16, planar: true, compression: 5, predictor: true },
    { bits: 16, planar: true, compression: 8, bigEndian: true, predictor: true },
  ];
  it.each(layouts)('draws %o as its 8-bit twin of whole pixels', (layout) => {
    const picture = readTiff(cmykTiff(layout));
    expect(picture).toMatchObject({ width: WIDTH, height: HEIGHT, bitDepth: layout.bits, channels: 4 });
    expect(Array.from(picture.rgba)).toEqual(Array.from(twin.rgba));
  });

  it.each([{ bits: 16 }, { bits: 8, planar: true }, { bits: 16, planar: true, compression: 8 }] as CmykFile[])(
    'takes a fifth sample as alpha, as the twin does, in %o',
    (layout) => {
      const withAlpha = readTiff(cmykTiff({ bits: 8, alpha: true }));
      expect(pixel(withAlpha.rgba, 1, 0)).toEqual([212, 0, 43, 225]);
      expect(Array.from(readTiff(cmykTiff({ ...layout, alpha: true })).rgba)).toEqual(Array.from(withAlpha.rgba));
    },
  );
});

describe('CMYK pages that cannot be drawn right', () => {
  const values = (samples: number, v: number) => Array<number>(4 * samples).fill(v);
  it.each([
    { name: '4-bit samples', page: { bits: 4, samples: 4, values: values(4, 3) }, text: 'CMYK con muestras de 4 bits; se admiten 8 y 16 bits' },
    {
      name: '32-bit samples',
      page: { bits: 32, samples: 4, values: values(4, 1 << 20) },
      text: 'CMYK con muestras de 32 bits; se admiten 8 y 16 bits',
    },
    {
      name: 'float samples',
      page: { bits: 32, float: true, samples: 4, values: values(4, 0.5) },
      text: 'CMYK con muestras con signo o de coma flotante',
    },
    {
      name: 'signed samples',
      page: { bits: 16, signed: true, samples: 4, values: values(4, 300) },
      text: 'CMYK con muestras con signo o de coma flotante',
    },
    { name: 'three samples', page: { bits: 8, samples: 3, values: values(3, 30) }, text: 'CMYK con 3 muestras por píxel; se necesitan 4' },
  ])('refuses $name in words', ({ page, text }) => {
    expect(() => readTiff(buildTiff([{ width: 2, height: 2, photometric: 5, ...page }]))).toThrow(`No se puede dibujar esta imagen TIFF: ${text}`);
  });

  it('refuses planes whose strips do not split among the samples as damaged', () => {
    const bytes = cmykTiff({ bits: 8, planar: true });
    // StripsPerImage over four planes of three strips each, declared as eleven.
    const view = new DataView(bytes.buffer);
    const entry = (tag: number) =>
      Array.from({ length: view.getUint16(8, true) }, (_, i) => 10 + i * 12).find((e) => view.getUint16(e, true) === tag)!;
    view.setUint32(entry(273) + 4, 11, true);
    view.setUint32(entry(279) + 4, 11, true);
    expect(() => readTiff(bytes)).toThrow(DAMAGED_DATA);
  });
});
