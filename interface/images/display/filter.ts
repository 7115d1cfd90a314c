import type { DisplaySettings } from '../../projects/types';
import { colorMapTable, findColorMap } from './colorMaps';
import { channelWindow, gammaExponent, isIdentityDisplay, luminanceWeights, type ChannelTriple } from './displayModel';

/** A CSS url(#id) reference breaks on characters outside this set, so they are dropped. */
export function displayFilterId(viewId: string): string {
  return `disp-${viewId.replace(/[^A-Za-z0-9_-]/g, '')}`;
}

export function displayFilterCss(filterId: string, settings: DisplaySettings | null | undefined): string {
  return isIdentityDisplay(settings) ? 'none' : `url(#${filterId})`;
}

export type FilterPrimitive =
  | { kind: 'linear'; channels: ChannelTriple<{ slope: number; intercept: number }> }
  | { kind: 'gamma'; channels: ChannelTriple<{ amplitude: number; exponent: number; offset: number }> }
  | { kind: 'matrix'; values: number[] }
  | { kind: 'table'; channels: ChannelTriple<number[]> };

/**
 * The GPU counterpart of the pixel transform, as data, so the element that renders it stays thin
 * and both paths can be checked against each other. Empty for neutral settings: no filter at all.
 */
export function displayFilterPrimitives(settings: DisplaySettings | null | undefined): FilterPrimitive[] {
  if (!settings || isIdentityDisplay(settings)) return [];
  const out: FilterPrimitive[] = [
    { kind: 'linear', channels: settings.channels.map(channelWindow) as ChannelTriple<{ slope: number; intercept: number }> },
    {
      kind: 'gamma',
      channels: settings.channels.map((c) => ({ amplitude: 1, exponent: gammaExponent(c.gamma), offset: 0 })) as ChannelTriple<{
        amplitude: number;
        exponent: number;
        offset: number;
      }>,
    },
  ];
  const map = findColorMap(settings.lut);
  if (map) {
    const w = luminanceWeights(settings);
    const row = [...w, 0, 0];
    out.push({ kind: 'matrix', values: [...row, ...row, ...row, 0, 0, 0, 1, 0] });
    out.push({ kind: 'table', channels: colorMapTable(map) });
  }
  if (settings.invert) out.push({ kind: 'table', channels: [[1, 0], [1, 0], [1, 0]] });
  return out;
}
