import type { DisplaySettings } from '../../projects/types';
import { colorMapTable, findColorMap, tableLookup, type ColorMapTable } from './colorMaps';
import { channelWindow, gammaExponent, isIdentityDisplay, luminanceWeights, type ChannelTriple } from './displayModel';

const clamp01 = (v: number) => (v < 0 ? 0 : v > 1 ? 1 : v);

/**
 * Two visible channels mix to exact half levels, which the browser's float arithmetic may round
 * either way. Both paths lower the mix by a hundredth of a level so halves always round down;
 * other mixes are at least a third of a level from a half and keep their rounding.
 */
export const MIX_TIE_BIAS = 0.01;

/** Window and gamma folded into one 256-entry table per channel, since 8-bit input has only 256 values. */
export function channelTables(settings: DisplaySettings): ChannelTriple<Float64Array> {
  return settings.channels.map((ch) => {
    const { slope, intercept } = channelWindow(ch);
    const exponent = gammaExponent(ch.gamma);
    const table = new Float64Array(256);
    for (let i = 0; i < 256; i++) table[i] = clamp01((i / 255) * slope + intercept) ** exponent;
    return table;
  }) as ChannelTriple<Float64Array>;
}

/**
 * Works in place on RGBA data and returns the same array. Neutral settings return before touching
 * anything, so the pictures sent to the AI stay byte-identical when nothing was adjusted.
 */
export function applyDisplayToPixels<T extends Uint8ClampedArray | Uint8Array>(pixels: T, settings: DisplaySettings | null | undefined): T {
  if (!settings || isIdentityDisplay(settings)) return pixels;
  const [tr, tg, tb] = channelTables(settings);
  const map = findColorMap(settings.lut);
  const lut: ColorMapTable | null = map ? colorMapTable(map) : null;
  const [wr, wg, wb] = luminanceWeights(settings);
  const invert = settings.invert;
  for (let p = 0; p + 3 < pixels.length; p += 4) {
    let r = tr[pixels[p]];
    let g = tg[pixels[p + 1]];
    let b = tb[pixels[p + 2]];
    if (lut) {
      // The browser's filter keeps each step in 8 bits, so the mix is made from whole levels and
      // rounded to one, ties down (see MIX_TIE_BIAS): the screen and the pictures sent to the AI
      // then agree to the level.
      const mixed = Math.round(r * 255) * wr + Math.round(g * 255) * wg + Math.round(b * 255) * wb;
      const lum = Math.min(255, Math.max(0, Math.round(mixed - MIX_TIE_BIAS))) / 255;
      r = tableLookup(lut[0], lum);
      g = tableLookup(lut[1], lum);
      b = tableLookup(lut[2], lum);
    }
    if (invert) {
      r = 1 - r;
      g = 1 - g;
      b = 1 - b;
    }
    pixels[p] = Math.round(r * 255);
    pixels[p + 1] = Math.round(g * 255);
    pixels[p + 2] = Math.round(b * 255);
  }
  return pixels;
}
