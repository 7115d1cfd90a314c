import type { DisplaySettings } from '../../projects/types';
import { colorMapTable, findColorMap, tableLookup } from './colorMaps';
import { isIdentityDisplay, luminanceWeights, type ChannelTriple } from './displayModel';
import { channelTables, MIX_TIE_BIAS } from './transform';

/** A CSS url(#id) reference breaks on characters outside this set, so they are dropped. */
export function displayFilterId(viewId: string): string {
  return `disp-${viewId.replace(/[^A-Za-z0-9_-]/g, '')}`;
}

export function displayFilterCss(filterId: string, settings: DisplaySettings | null | undefined): string {
  return isIdentityDisplay(settings) ? 'none' : `url(#${filterId})`;
}

export type FilterPrimitive =
  | { kind: 'matrix'; values: number[] }
  /** A component transfer of type table: 256 values map each 8-bit level exactly. */
  | { kind: 'table'; channels: ChannelTriple<number[]> };

/**
 * Table values as the pixel path rounds them. Browsers build their 8-bit tables by cutting 255 × v
 * to a whole number (2/255 would give level 1), so each value sits a quarter level above its level:
 * cut or rounded, it lands on that level. Six decimals keep the attribute short.
 */
const tableValues = (values: ArrayLike<number>, f: (v: number) => number = (v) => v) =>
  Array.from(values, (v) => Math.min(1, Math.round(((Math.round(f(v) * 255) + 0.25) / 255) * 1e6) / 1e6));
const LEVELS = Array.from({ length: 256 }, (_, i) => i / 255);

/**
 * The GPU counterpart of the pixel transform, as data, so the element that renders it stays thin
 * and both paths can be checked against each other. Browsers run every component transfer through
 * 8-bit tables, so chaining window, gamma, map and inversion as separate steps would round between
 * them and drift several levels from the pixel path. Instead window and gamma (and the inversion,
 * without a map) are one 256-entry table per channel, the very tables of the pixel path; a map
 * adds the luminance mix and one table of the map (and inversion) at each of the 256 levels.
 * Empty for neutral settings: no filter at all.
 */
export function displayFilterPrimitives(settings: DisplaySettings | null | undefined): FilterPrimitive[] {
  if (!settings || isIdentityDisplay(settings)) return [];
  const tables = channelTables(settings);
  const out = settings.invert ? (v: number) => 1 - v : (v: number) => v;
  const map = findColorMap(settings.lut);
  if (!map) return [{ kind: 'table', channels: tables.map((t) => tableValues(t, out)) as ChannelTriple<number[]> }];
  const lut = colorMapTable(map);
  const row = [...luminanceWeights(settings), 0, -MIX_TIE_BIAS / 255];
  return [
    { kind: 'table', channels: tables.map((t) => tableValues(t)) as ChannelTriple<number[]> },
    { kind: 'matrix', values: [...row, ...row, ...row, 0, 0, 0, 1, 0] },
    { kind: 'table', channels: [0, 1, 2].map((k) => tableValues(LEVELS, (l) => out(tableLookup(lut[k], l)))) as ChannelTriple<number[]> },
  ];
}
