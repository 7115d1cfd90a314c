import { useEffect, useState } from 'react';
import { loadImageElement } from '../../images/imageCache';
import { useImageUrl } from '../../images/useImageUrl';

/** A stored picture decoded and ready to draw, or null while it loads or when it fails. */
export function useImageElement(projectId: string, imageId: string): HTMLImageElement | null {
  const url = useImageUrl(projectId, imageId);
  const [loaded, setLoaded] = useState<{ url: string; image: HTMLImageElement } | null>(null);
  useEffect(() => {
    if (!url) return;
    let live = true;
    loadImageElement(url).then(
      (image) => {
        if (live) setLoaded({ url, image });
      },
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [url]);
  return loaded && loaded.url === url ? loaded.image : null;
}
