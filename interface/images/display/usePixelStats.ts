import { useEffect, useState } from 'react';
import { loadImageElement } from '../imageCache';
import { pixelStatsFromRgba, previewSize, type PixelStats } from './stats';
import { interfaceError } from '../../ground/errors';

/** The statistics of a stored picture, read from a small copy of it. */
export async function pixelStatsFromUrl(url: string): Promise<PixelStats> {
  const img = await loadImageElement(url);
  const size = previewSize(img.naturalWidth, img.naturalHeight);
  const canvas = document.createElement('canvas');
  canvas.width = size.width;
  canvas.height = size.height;
  const ctx = canvas.getContext('2d', { willReadFrequently: true });
  if (!ctx) throw interfaceError('No se pudo leer la imagen');
  ctx.drawImage(img, 0, 0, size.width, size.height);
  return pixelStatsFromRgba(ctx.getImageData(0, 0, size.width, size.height).data);
}

/**
 * Statistics of the picture while `active`; null while they load, after a failure, or when
 * inactive. A result that arrives after the picture changed or the caller went inactive is dropped.
 */
export function usePixelStats(url: string | null, active: boolean): PixelStats | null {
  const [result, setResult] = useState<{ url: string; stats: PixelStats } | null>(null);
  useEffect(() => {
    if (!active || !url) return;
    let live = true;
    pixelStatsFromUrl(url).then(
      (stats) => {
        if (live) setResult({ url, stats });
      },
      () => undefined,
    );
    return () => {
      live = false;
      setResult(null);
    };
  }, [url, active]);
  return active && result?.url === url ? result.stats : null;
}
