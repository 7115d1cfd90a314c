import type { ChannelDisplay, DisplaySettings } from '../../projects/types';

export type ChannelTriple<T> = [T, T, T];

export const CHANNEL_COLORS: ChannelTriple<string> = ['#ef4444', '#22c55e', '#3b82f6'];
export const DEFAULT_CHANNEL_NAMES: ChannelTriple<string> = ['Rojo', 'Verde', 'Azul'];

export const GAMMA_SLIDER_MIN = -200;
export const GAMMA_SLIDER_MAX = 200;
/** Below this a gamma would explode the exponent, so it acts as a floor. */
export const MIN_GAMMA = 0.05;

export function defaultChannel(index: number, name?: string | null): ChannelDisplay {
  const given = typeof name === 'string' ? name.trim() : '';
  return { name: given || DEFAULT_CHANNEL_NAMES[index] || '', visible: true, min: 0, max: 255, gamma: 1 };
}

export function defaultDisplay(names?: readonly (string | null | undefined)[] | null): DisplaySettings {
  return {
    channels: [0, 1, 2].map((i) => defaultChannel(i, names?.[i])) as ChannelTriple<ChannelDisplay>,
    lut: null,
    invert: false,
    applyToAI: false,
  };
}

export function isNeutralChannel(ch: ChannelDisplay): boolean {
  return ch.visible && ch.min === 0 && ch.max === 255 && ch.gamma === 1;
}

/** `applyToAI` is left out on purpose: it says where the transform goes, not what it does. */
export function isIdentityDisplay(settings: DisplaySettings | null | undefined): boolean {
  if (!settings) return true;
  return settings.channels.every(isNeutralChannel) && settings.lut == null && !settings.invert;
}

export interface ChannelWindow {
  slope: number;
  intercept: number;
}

export function channelWindow(ch: ChannelDisplay): ChannelWindow {
  if (!ch.visible) return { slope: 0, intercept: 0 };
  const w = Math.max(1, ch.max - ch.min);
  return { slope: 255 / w, intercept: -ch.min / w };
}

/** A gamma that is not a number would poison every pixel, so it counts as neutral. */
export function gammaExponent(gamma: number): number {
  if (!Number.isFinite(gamma)) return 1;
  return 1 / Math.max(MIN_GAMMA, gamma);
}

export function visibleCount(settings: DisplaySettings): number {
  return settings.channels.filter((c) => c.visible).length;
}

export function luminanceWeights(settings: DisplaySettings): ChannelTriple<number> {
  const n = Math.max(1, visibleCount(settings));
  return settings.channels.map((c) => (c.visible ? 1 / n : 0)) as ChannelTriple<number>;
}

/** A map on two or three coloured channels would blend them into one grey, hence the single-channel rule. */
export function colorMapSelectable(settings: DisplaySettings, grayscale: boolean): boolean {
  return grayscale || visibleCount(settings) === 1 || settings.lut != null;
}

export function gammaToSlider(gamma: number): number {
  if (!(gamma > 0) || !Number.isFinite(gamma)) return gamma > 0 ? GAMMA_SLIDER_MAX : GAMMA_SLIDER_MIN;
  const v = Math.round(Math.log2(gamma) * 100);
  return Math.min(GAMMA_SLIDER_MAX, Math.max(GAMMA_SLIDER_MIN, v));
}

export function sliderToGamma(v: number): number {
  return Math.round(2 ** (v / 100) * 100) / 100;
}

export interface BrightnessContrast {
  brightness: number;
  contrast: number;
}

/** Adding 0 turns -0 into 0, which a slider label would otherwise print as "-0". */
const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v)) + 0;

function windowMeans(settings: DisplaySettings): { centre: number; width: number } {
  const visible = settings.channels.filter((c) => c.visible);
  const used = visible.length > 0 ? visible : settings.channels;
  let centre = 0;
  let width = 0;
  for (const c of used) {
    centre += (c.min + c.max) / 2;
    width += Math.max(1, c.max - c.min);
  }
  return { centre: centre / used.length, width: width / used.length };
}

export function readBrightnessContrast(settings: DisplaySettings): BrightnessContrast {
  const { centre, width } = windowMeans(settings);
  return {
    brightness: clamp(Math.round(((127.5 - centre) / 127.5) * 100), -100, 100),
    contrast: clamp(Math.round(-50 * Math.log2(width / 255)), -100, 100),
  };
}

/**
 * Windows are deliberately not clamped to 0..255: a low contrast has to widen them past the scale.
 * Each window is kept at least 1 wide after rounding, so the min < max rule of the levels holds.
 */
export function applyBrightnessContrast(settings: DisplaySettings, brightness: number, contrast: number): DisplaySettings {
  const { centre, width } = windowMeans(settings);
  const shift = 127.5 - (brightness / 100) * 127.5 - centre;
  const factor = (255 * 2 ** (-contrast / 50)) / width;
  const channels = settings.channels.map((ch) => {
    const c = (ch.min + ch.max) / 2 + shift;
    const w = Math.max(1, ch.max - ch.min) * factor;
    const min = Math.round(c - w / 2);
    const max = Math.max(min + 1, Math.round(c + w / 2));
    return { ...ch, min, max };
  }) as ChannelTriple<ChannelDisplay>;
  return { ...settings, channels };
}
