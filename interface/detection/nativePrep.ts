// The pictures a run sends, prepared by the native side: it decodes each stored image
// once, cuts, scales, applies the display adjustments from tables made here with the
// page's own display transform, and answers JPEG bytes. The page only turns them into
// base64 for the request.

import { colorMapTable, findColorMap, tableLookup } from '../images/display/colorMaps';
import { isIdentityDisplay, luminanceWeights } from '../images/display/displayModel';
import { channelTables } from '../images/display/transform';
import type { Box, DisplaySettings } from '../projects/types';
import { invoke } from '../ground/channel';
import { MAX_SENT_SIDE } from './answer';
import { CROP_MAX, CROP_PAD, CROP_QUALITY, IMAGE_QUALITY, type PixelRect, type PreparedImage } from './imagePrep';

/** The display transform as the native side applies it: per-level tables. */
export interface DisplayTablesArg {
  /** Without a colour map: each channel's output level; with one: each channel's whole level. */
  levels: number[][];
  weights?: number[];
  /** With a colour map: each channel's output level by luminance level. */
  out?: number[][];
}

const levelOf = (v: number) => Math.round(v * 255);

/** None for neutral settings, which leave the pixels as they are. */
export function displayTables(settings: DisplaySettings | undefined): DisplayTablesArg | undefined {
  if (!settings || isIdentityDisplay(settings)) return undefined;
  const tables = channelTables(settings);
  const map = findColorMap(settings.lut);
  const flip = (v: number) => (settings.invert ? 1 - v : v);
  if (!map) return { levels: tables.map((t) => Array.from(t, (v) => levelOf(flip(v)))) };
  const lut = colorMapTable(map);
  return {
    levels: tables.map((t) => Array.from(t, levelOf)),
    weights: [...luminanceWeights(settings)],
    out: lut.map((table) => Array.from({ length: 256 }, (_, l) => levelOf(flip(tableLookup(table, l / 255))))),
  };
}

function base64Of(bytes: Uint8Array): string {
  let text = '';
  for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(text);
}

export interface NativePreparer {
  picture: (imageId: string, region?: PixelRect) => Promise<PreparedImage>;
  crop: (imageId: string, box: Pick<Box, 'x' | 'y' | 'w' | 'h'>) => Promise<PreparedImage>;
  /** Stops the work not yet started; calls in flight end with "Cancelado". */
  cancel: () => void;
}

export function nativePreparer(root: string, projectId: string, display: DisplaySettings | undefined): NativePreparer {
  const tables = displayTables(display);
  const job = `prep_${crypto.randomUUID()}`;
  const prepare = async (image: string, extra: Record<string, unknown>, quality: number): Promise<PreparedImage> => {
    const jpeg = await invoke<ArrayBuffer>('prepare_picture', {
      root,
      project: projectId,
      image,
      quality,
      job,
      ...(tables && { display: tables }),
      ...extra,
    });
    return { mime: 'image/jpeg', base64: base64Of(new Uint8Array(jpeg)) };
  };
  return {
    picture: (imageId, region) =>
      prepare(imageId, { maxSide: MAX_SENT_SIDE, ...(region && { region: { x: region.x, y: region.y, w: region.w, h: region.h } }) }, IMAGE_QUALITY),
    crop: (imageId, box) => prepare(imageId, { box: { x: box.x, y: box.y, w: box.w, h: box.h }, pad: CROP_PAD, max: CROP_MAX }, CROP_QUALITY),
    cancel: () => void invoke('pixels_cancel', { job }).catch(() => undefined),
  };
}
