import type { CSSProperties } from 'react';
import { thumbnailUrl } from './imageCache';
import { useImageUrl } from './useImageUrl';

interface ImageThumbProps {
  projectId: string;
  imageId: string;
  size?: number;
  style?: CSSProperties;
  fit?: CSSProperties['objectFit'];
}

/**
 * A stored image in a black square: the import's thumbnail when this session made one,
 * else the stored picture, whose cache entry is pinned only while it shows.
 */
export function ImageThumb({ projectId, imageId, size = 40, style, fit = 'cover' }: ImageThumbProps) {
  const thumbnail = thumbnailUrl(projectId, imageId);
  const stored = useImageUrl(thumbnail === undefined ? projectId : null, imageId);
  const url = thumbnail ?? stored;
  return (
    <div style={{ width: size, height: size, borderRadius: 6, background: '#000', overflow: 'hidden', flexShrink: 0, ...style }}>
      {url && <img src={url} alt="" draggable={false} style={{ width: '100%', height: '100%', objectFit: fit, display: 'block' }} />}
    </div>
  );
}
