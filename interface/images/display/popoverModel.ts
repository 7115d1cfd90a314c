// Decisions of the display popover as plain functions: where it sits, how the histogram
// is drawn, how slider edits become settings.

import type { ChannelDisplay, DisplaySettings } from '../../projects/types';
import { applyBrightnessContrast, readBrightnessContrast, type BrightnessContrast, type ChannelTriple } from './displayModel';
import type { PixelStats } from './stats';

export const POPOVER_WIDTH = 312;
const MARGIN = 8;
const GAP = 6;

export interface Anchor {
  left: number;
  bottom: number;
}

/** Below the button, kept inside the window. */
export function popoverPosition(button: Anchor, popoverHeight: number, viewport: { width: number; height: number }) {
  return {
    top: Math.max(MARGIN, Math.min(button.bottom + GAP, viewport.height - popoverHeight - MARGIN)),
    left: Math.max(MARGIN, Math.min(button.left, viewport.width - POPOVER_WIDTH - MARGIN)),
  };
}

export const HISTOGRAM_WIDTH = 288;
export const HISTOGRAM_HEIGHT = 52;
const HISTOGRAM_TOP = 50;

/**
 * One closed path per shown histogram, heights log(1 + count) scaled so the tallest bin of all
 * shown channels is 50 px: a log scale keeps the dim tail of a dark picture visible.
 */
export function histogramPaths(histograms: readonly ArrayLike<number>[]): string[] {
  let top = 0;
  for (const h of histograms) for (let i = 0; i < 256; i++) top = Math.max(top, Math.log1p(h[i]));
  const scale = top > 0 ? HISTOGRAM_TOP / top : 0;
  const binWidth = HISTOGRAM_WIDTH / 256;
  return histograms.map((h) => {
    let d = `M0 ${HISTOGRAM_HEIGHT}`;
    for (let i = 0; i < 256; i++) {
      const y = +(HISTOGRAM_HEIGHT - Math.log1p(h[i]) * scale).toFixed(2);
      d += ` L${+(i * binWidth).toFixed(2)} ${y} L${+((i + 1) * binWidth).toFixed(2)} ${y}`;
    }
    return `${d} L${HISTOGRAM_WIDTH} ${HISTOGRAM_HEIGHT} Z`;
  });
}

/** x of a level on the histogram; windows past the scale stay on its edges. */
export function histogramX(level: number): number {
  return (Math.min(255, Math.max(0, level)) / 255) * HISTOGRAM_WIDTH;
}

/** The channels the histogram shows: the grey one, or the visible ones (all when none is). */
export function shownChannels(settings: DisplaySettings, stats: PixelStats): number[] {
  if (stats.grayscale) return [0];
  const visible = [0, 1, 2].filter((i) => settings.channels[i].visible);
  return visible.length > 0 ? visible : [0, 1, 2];
}

export const LEVEL_LIMITS = { min: [0, 254], max: [1, 255] } as const;

/** What the level sliders show: the window clamped to their ranges, min below max. */
export function shownLevels(ch: ChannelDisplay): { min: number; max: number } {
  const min = Math.min(254, Math.max(0, Math.round(ch.min)));
  const max = Math.max(min + 1, Math.min(255, Math.round(ch.max)));
  return { min, max };
}

/**
 * A level slider's edit. The other end is written as the sliders show it: a window widened past
 * the scale by the contrast would otherwise keep a hidden end that the slider does not show.
 */
export function editLevel(ch: ChannelDisplay, which: 'min' | 'max', value: number): ChannelDisplay {
  const shown = shownLevels(ch);
  const v = Math.round(value);
  if (which === 'min') return { ...ch, min: Math.max(0, Math.min(v, shown.max - 1)), max: shown.max };
  return { ...ch, min: shown.min, max: Math.min(255, Math.max(v, shown.min + 1)) };
}

export function withChannels(settings: DisplaySettings, indices: readonly number[], edit: (ch: ChannelDisplay) => ChannelDisplay): DisplaySettings {
  const channels = settings.channels.map((ch, i) => (indices.includes(i) ? edit(ch) : ch)) as ChannelTriple<ChannelDisplay>;
  return { ...settings, channels };
}

/**
 * Brightness and contrast as the user set them. Read back from rounded windows they can differ
 * by one, which would stall a slider stepped by keys and let one slider drift the other; so the
 * values written last stand as long as the settings are the very ones written with them.
 */
export interface BrightnessContrastMemory {
  written: DisplaySettings;
  value: BrightnessContrast;
}

export function currentBrightnessContrast(settings: DisplaySettings, memory: BrightnessContrastMemory | null): BrightnessContrast {
  return memory && memory.written === settings ? memory.value : readBrightnessContrast(settings);
}

export function writeBrightnessContrast(settings: DisplaySettings, value: BrightnessContrast): BrightnessContrastMemory {
  return { written: applyBrightnessContrast(settings, value.brightness, value.contrast), value };
}
