// CMYK pages that utif2's conversion would draw wrong: it reads each sample as a byte of
// a pixel's samples kept together, so 16-bit samples and samples stored plane after plane
// are turned into colour here, with the same arithmetic it uses for 8-bit ones.

import { tagNumber, type TiffPage } from './tiffTags';

export const CMYK = 5;

/** Cyan, magenta, yellow, black and a fifth sample, which utif2 takes as alpha. */
export const CMYK_SAMPLES = 5;

/** Why a CMYK page cannot be drawn right; null when it can. */
export function cmykRefusal(page: TiffPage): string | null {
  const bits = tagNumber(page, 258) ?? 1;
  const samples = tagNumber(page, 277) ?? 1;
  const format = tagNumber(page, 339) ?? 1;
  const lead = 'No se puede dibujar esta imagen TIFF: CMYK';
  if (samples < 4) return `${lead} con ${samples} ${samples === 1 ? 'muestra' : 'muestras'} por píxel; se necesitan 4`;
  if (format !== 1 && format !== 4) return `${lead} con muestras con signo o de coma flotante; se admiten enteros sin signo de 8 y 16 bits`;
  if (bits !== 8 && bits !== 16) return `${lead} con muestras de ${bits} bits; se admiten 8 y 16 bits`;
  return null;
}

/**
 * The samples of a decoded CMYK page (8 or 16 bits, a pixel's samples together, or one
 * plane of them), one byte plane per sample up to the fifth; a 16-bit sample gives its high
 * byte. Null for other widths, or when the page's data are short.
 */
export function cmykBytePlanes(page: TiffPage): Uint8Array[] | null {
  const width = tagNumber(page, 256) ?? 0;
  const height = tagNumber(page, 257) ?? 0;
  const bits = tagNumber(page, 258);
  const samples = tagNumber(page, 277) ?? 1;
  const pixels = width * height;
  const data = page.data;
  if (bits !== 8 && bits !== 16) return null;
  const size = bits / 8;
  if (!(data instanceof Uint8Array) || pixels === 0 || data.length < pixels * samples * size) return null;
  // utif2 turns 16-bit samples into little-endian while decoding (DNG aside): the high byte comes second.
  const high = size === 2 && (page.t33422 === undefined || page.isLE === true) ? 1 : 0;
  const stride = samples * size;
  const planes: Uint8Array[] = [];
  for (let c = 0; c < Math.min(CMYK_SAMPLES, samples); c++) {
    const plane = new Uint8Array(pixels);
    for (let i = 0, at = c * size + high; i < pixels; i++, at += stride) plane[i] = data[at];
    planes.push(plane);
  }
  return planes;
}

/** RGBA from byte planes of cyan, magenta, yellow, black and, when there is a fifth, alpha. */
export function cmykToRgba(planes: Uint8Array[], pixels: number): Uint8ClampedArray {
  const [c, m, y, k, alpha] = planes;
  const rgba = new Uint8ClampedArray(pixels * 4);
  for (let i = 0, o = 0; i < pixels; i++, o += 4) {
    // As utif2 computes it, to the last rounding.
    const black = (255 - k[i]) * (1 / 255);
    rgba[o] = ~~((255 - c[i]) * black + 0.5);
    rgba[o + 1] = ~~((255 - m[i]) * black + 0.5);
    rgba[o + 2] = ~~((255 - y[i]) * black + 0.5);
    rgba[o + 3] = alpha === undefined ? 255 : alpha[i];
  }
  return rgba;
}
