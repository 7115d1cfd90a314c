// Drops of PDF files: File objects in a browser, recorded paths in the window (where
// the web view hides dropped files from the page).

import { useCallback, useEffect, useRef, useState, type DragEvent, type RefObject } from 'react';
import { listen, TRANSPORT } from '../../ground/channel';
import { pdfSourcesFromFiles, pdfSourcesFromPaths, type DocumentSource } from '../documentFiles';

const carriesFiles = (e: DragEvent) => Array.from(e.dataTransfer?.types ?? []).includes('Files');

export function usePdfDrop(target: RefObject<HTMLElement | null>, onSources: (sources: DocumentSource[]) => void) {
  const [over, setOver] = useState(false);
  const depth = useRef(0);
  const latest = useRef(onSources);
  latest.current = onSources;

  useEffect(() => {
    if (TRANSPORT !== 'window') return;
    return listen('files-dropped', (payload) => {
      const p = payload as { paths?: unknown; x?: unknown; y?: unknown } | null;
      const el = target.current;
      if (!el || !p || !Array.isArray(p.paths) || typeof p.x !== 'number' || typeof p.y !== 'number') return;
      const box = el.getBoundingClientRect();
      if (p.x < box.left || p.x > box.right || p.y < box.top || p.y > box.bottom) return;
      const sources = pdfSourcesFromPaths(p.paths.filter((x): x is string => typeof x === 'string'));
      if (sources.length > 0) latest.current(sources);
    });
  }, [target]);

  const handlers = {
    onDragEnter: useCallback((e: DragEvent) => {
      if (!carriesFiles(e)) return;
      e.preventDefault();
      depth.current += 1;
      setOver(true);
    }, []),
    onDragOver: useCallback((e: DragEvent) => {
      if (carriesFiles(e)) e.preventDefault();
    }, []),
    onDragLeave: useCallback(() => {
      depth.current = Math.max(0, depth.current - 1);
      if (depth.current === 0) setOver(false);
    }, []),
    onDrop: useCallback((e: DragEvent) => {
      e.preventDefault();
      depth.current = 0;
      setOver(false);
      const sources = pdfSourcesFromFiles(Array.from(e.dataTransfer?.files ?? []));
      if (sources.length > 0) latest.current(sources);
    }, []),
  };
  return { over, handlers };
}
