import type { DisplaySettings } from '../../projects/types';
import type { ChannelTriple } from './displayModel';

export const PREVIEW_MAX_SIDE = 384;
export const AUTO_LEVELS_CLIP = 0.0035;

export interface PixelStats {
  histograms: ChannelTriple<Uint32Array>;
  count: number;
  grayscale: boolean;
}

/** Statistics only need the shape of the histogram, so a small copy of the picture is enough. */
export function previewSize(width: number, height: number): { width: number; height: number } {
  const longer = Math.max(width, height);
  const scale = longer > PREVIEW_MAX_SIDE ? PREVIEW_MAX_SIDE / longer : 1;
  return {
    width: Math.max(1, Math.round(width * scale)),
    height: Math.max(1, Math.round(height * scale)),
  };
}

export function pixelStatsFromRgba(pixels: Uint8ClampedArray | Uint8Array): PixelStats {
  const histograms: ChannelTriple<Uint32Array> = [new Uint32Array(256), new Uint32Array(256), new Uint32Array(256)];
  let count = 0;
  let grayscale = true;
  for (let p = 0; p + 3 < pixels.length; p += 4) {
    const r = pixels[p];
    const g = pixels[p + 1];
    const b = pixels[p + 2];
    histograms[0][r]++;
    histograms[1][g]++;
    histograms[2][b]++;
    if (r !== g || g !== b) grayscale = false;
    count++;
  }
  return { histograms, count, grayscale };
}

export function channelLevels(histogram: ArrayLike<number>, count: number, clip = AUTO_LEVELS_CLIP): { min: number; max: number } {
  const limit = count * clip;
  let min = 0;
  let sum = 0;
  while (min < 255 && sum + histogram[min] <= limit) sum += histogram[min++];
  let max = 255;
  sum = 0;
  while (max > 0 && sum + histogram[max] <= limit) sum += histogram[max--];
  // A flat picture has no spread to stretch, so it falls back to the full scale.
  return max > min ? { min, max } : { min: 0, max: 255 };
}

/** Only the windows change; names, visibility and gamma are the user's and stay. */
export function autoLevels(settings: DisplaySettings, stats: PixelStats): DisplaySettings {
  const levels = stats.grayscale
    ? [0, 0, 0].map(() => channelLevels(stats.histograms[0], stats.count))
    : stats.histograms.map((h) => channelLevels(h, stats.count));
  const channels = settings.channels.map((ch, i) => ({ ...ch, ...levels[i] })) as DisplaySettings['channels'];
  return { ...settings, channels };
}
