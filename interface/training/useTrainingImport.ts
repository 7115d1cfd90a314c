import { useCallback, useRef, useState } from 'react';
import type { ImageSource } from '../images/sources';
import type { TrainingImage } from '../projects/types';
import { useAppStore } from '../ground/store';

export interface ImportProgressState {
  /** Files done, with the shares of the files in work where the native import tells them. */
  done: number;
  /** 0 before the first count arrives. */
  total: number;
}

/** Imports one batch at a time; a second request while one runs is ignored. */
export function useTrainingImport(onImported: (first: TrainingImage) => void) {
  const [progress, setProgress] = useState<ImportProgressState | null>(null);
  const running = useRef(false);
  const latest = useRef(onImported);
  latest.current = onImported;

  const run = useCallback(async (work: (onProgress: (done: number, total: number) => void) => Promise<TrainingImage[]>) => {
    if (running.current) return;
    running.current = true;
    setProgress({ done: 0, total: 0 });
    try {
      const added = await work((done, total) => setProgress({ done, total }));
      if (added.length > 0 && useAppStore.getState().project?.trainingImages.some((i) => i.id === added[0].id)) latest.current(added[0]);
    } finally {
      running.current = false;
      setProgress(null);
    }
  }, []);

  const importSources = useCallback((sources: ImageSource[]) => run((p) => useAppStore.getState().addTrainingImages(sources, p)), [run]);
  const importSamples = useCallback(() => run((p) => useAppStore.getState().importSampleImages(p)), [run]);

  return { progress, importSources, importSamples };
}
