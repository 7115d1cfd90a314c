import type { CSSProperties } from 'react';
import { useImageUrl } from './useImageUrl';

interface ImageThumbProps {
  projectId: string;
  imageId: string;
  size?: number;
  style?: CSSProperties;
  fit?: CSSProperties['objectFit'];
}

/** A stored image in a black square; the cache entry is pinned only while it shows. */
export function ImageThumb({ projectId, imageId, size = 40, style, fit = 'cover' }: ImageThumbProps) {
  const url = useImageUrl(projectId, imageId);
  return (
    <div style={{ width: size, height: size, borderRadius: 6, background: '#000', overflow: 'hidden', flexShrink: 0, ...style }}>
      {url && (
        <img src={url} alt="" draggable={false} style={{ width: '100%', height: '100%', objectFit: fit, display: 'block' }} />
      )}
    </div>
  );
}
