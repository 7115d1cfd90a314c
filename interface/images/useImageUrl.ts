import { useEffect, useState } from 'react';
import { acquireImageUrl } from './imageCache';

/**
 * The object URL of a stored image, or null while it loads, when it fails, or without
 * both ids. The cache entry stays pinned while the component shows it.
 */
export function useImageUrl(projectId: string | null | undefined, imageId: string | null | undefined): string | null {
  const key = projectId && imageId ? `${projectId}/${imageId}` : null;
  const [shown, setShown] = useState<{ key: string; url: string } | null>(null);

  useEffect(() => {
    if (!projectId || !imageId) return;
    const current = `${projectId}/${imageId}`;
    const { url, release } = acquireImageUrl(projectId, imageId);
    let live = true;
    url.then(
      (value) => {
        if (live) setShown({ key: current, url: value });
      },
      () => undefined,
    );
    return () => {
      live = false;
      release();
      // Forget the URL: once released it may be revoked, and must not reappear if these ids return.
      setShown(null);
    };
  }, [projectId, imageId]);

  // A URL of earlier ids is never shown, even before the effect has run again.
  return shown !== null && shown.key === key ? shown.url : null;
}
