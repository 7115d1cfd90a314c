// Test builds only: paints a synthetic picture through a view's display filter at the top
// left of the page, so an end-to-end test can read back what the browser painted and
// compare it with the pixel path.

import { createRoot } from 'react-dom/client';
import type { DisplaySettings } from '../../projects/types';
import { DisplayFilterDefs } from './DisplayFilterDefs';
import { displayFilterCss } from './filter';
import { applyDisplayToPixels } from './transform';

export const PROBE_WIDTH = 256;
export const PROBE_HEIGHT = 24;

/** Every level on each channel; the first rows (or all, for a grey picture) are grey so colour maps see every luminance. */
export function probePixels(allGrey = false): Uint8ClampedArray {
  const px = new Uint8ClampedArray(PROBE_WIDTH * PROBE_HEIGHT * 4);
  for (let y = 0; y < PROBE_HEIGHT; y++) {
    for (let x = 0; x < PROBE_WIDTH; x++) {
      const p = (y * PROBE_WIDTH + x) * 4;
      const grey = allGrey || y < 8;
      px[p] = x;
      px[p + 1] = grey ? x : (x * 7 + y * 16) & 255;
      px[p + 2] = grey ? x : (255 - x + y * 37) & 255;
      px[p + 3] = 255;
    }
  }
  return px;
}

async function pictureUrl(pixels: Uint8ClampedArray): Promise<string> {
  const canvas = document.createElement('canvas');
  canvas.width = PROBE_WIDTH;
  canvas.height = PROBE_HEIGHT;
  canvas.getContext('2d')!.putImageData(new ImageData(pixels.slice(), PROBE_WIDTH, PROBE_HEIGHT), 0, 0);
  const blob = await new Promise<Blob | null>((r) => canvas.toBlob(r, 'image/png'));
  return URL.createObjectURL(blob!);
}

/** Shows the probe with the settings and resolves, once painted, with what the pixel path gives. */
export async function mountDisplayProbe(settings: DisplaySettings | null, allGrey = false): Promise<number[]> {
  document.getElementById('display-probe')?.remove();
  const host = document.createElement('div');
  host.id = 'display-probe';
  host.style.cssText = 'position:fixed;left:0;top:0;z-index:2147483647;background:#000;line-height:0';
  document.body.appendChild(host);
  const url = await pictureUrl(probePixels(allGrey));
  const filterId = 'disp-probe';
  await new Promise<void>((resolve) => {
    createRoot(host).render(
      <>
        <DisplayFilterDefs id={filterId} settings={settings} />
        <img
          src={url}
          alt=""
          width={PROBE_WIDTH}
          height={PROBE_HEIGHT}
          draggable={false}
          style={{ display: 'block', filter: displayFilterCss(filterId, settings), imageRendering: 'pixelated' }}
          onLoad={() => resolve()}
        />
      </>,
    );
  });
  await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  return Array.from(applyDisplayToPixels(probePixels(allGrey), settings));
}

/** Decodes a PNG screenshot into RGBA values with the browser's own decoder. */
export async function decodePng(base64: string): Promise<number[]> {
  const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
  const bitmap = await createImageBitmap(new Blob([bytes], { type: 'image/png' }));
  const canvas = document.createElement('canvas');
  canvas.width = bitmap.width;
  canvas.height = bitmap.height;
  const ctx = canvas.getContext('2d')!;
  ctx.drawImage(bitmap, 0, 0);
  return Array.from(ctx.getImageData(0, 0, bitmap.width, bitmap.height).data);
}
