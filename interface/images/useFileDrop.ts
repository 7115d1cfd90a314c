import { useCallback, useRef, useState, type DragEvent } from 'react';
import { sourcesFromFiles, type ImageSource } from './sources';

function carriesFiles(e: DragEvent): boolean {
  return Array.from(e.dataTransfer?.types ?? []).includes('Files');
}

/** Drag handlers for a drop target; a counter keeps `over` steady while the pointer crosses children. */
export function useFileDrop(onSources: (sources: ImageSource[]) => void) {
  const [over, setOver] = useState(false);
  const depth = useRef(0);

  const onDragEnter = useCallback((e: DragEvent) => {
    if (!carriesFiles(e)) return;
    e.preventDefault();
    depth.current += 1;
    setOver(true);
  }, []);

  const onDragOver = useCallback((e: DragEvent) => {
    if (carriesFiles(e)) e.preventDefault();
  }, []);

  const onDragLeave = useCallback(() => {
    depth.current = Math.max(0, depth.current - 1);
    if (depth.current === 0) setOver(false);
  }, []);

  const onDrop = useCallback(
    (e: DragEvent) => {
      e.preventDefault();
      depth.current = 0;
      setOver(false);
      const sources = sourcesFromFiles(Array.from(e.dataTransfer?.files ?? []));
      if (sources.length > 0) onSources(sources);
    },
    [onSources],
  );

  return { over, onDragEnter, onDragOver, onDragLeave, onDrop };
}
