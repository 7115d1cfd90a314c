import { useEffect, useRef, type RefObject } from 'react';
import { listen, TRANSPORT } from '../ground/channel';
import { sourcesFromPaths, type ImageSource } from './sources';

interface FilesDropped {
  paths: string[];
  x: number;
  y: number;
}

function isFilesDropped(payload: unknown): payload is FilesDropped {
  const p = payload as Partial<FilesDropped> | null;
  return !!p && Array.isArray(p.paths) && typeof p.x === 'number' && typeof p.y === 'number';
}

/**
 * In the window the web view hides dropped files from the page; the shell sends their
 * recorded paths with the drop point instead. The element under that point takes them.
 */
export function useWindowDrop(target: RefObject<HTMLElement | null>, onSources: (sources: ImageSource[]) => void): void {
  const latest = useRef(onSources);
  useEffect(() => {
    latest.current = onSources;
  });
  useEffect(() => {
    if (TRANSPORT !== 'window') return;
    return listen('files-dropped', (payload) => {
      const element = target.current;
      if (!element || !isFilesDropped(payload)) return;
      const box = element.getBoundingClientRect();
      if (payload.x < box.left || payload.x > box.right || payload.y < box.top || payload.y > box.bottom) return;
      const sources = sourcesFromPaths(payload.paths);
      if (sources.length > 0) latest.current(sources);
    });
  }, [target]);
}
