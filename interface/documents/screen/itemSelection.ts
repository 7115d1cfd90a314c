// Selected facts per project, kept for as long as the program runs.

import { useCallback, useMemo, useSyncExternalStore } from 'react';

const byProject = new Map<string, ReadonlySet<string>>();
const listeners = new Set<() => void>();
const EMPTY: ReadonlySet<string> = new Set();

function set(projectId: string, next: Set<string>): void {
  byProject.set(projectId, next);
  for (const l of listeners) l();
}

function subscribe(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export function useItemSelection(projectId: string) {
  const selected = useSyncExternalStore(subscribe, () => byProject.get(projectId) ?? EMPTY);
  const toggle = useCallback(
    (id: string, on?: boolean) => {
      const next = new Set(byProject.get(projectId) ?? EMPTY);
      if (on ?? !next.has(id)) next.add(id);
      else next.delete(id);
      set(projectId, next);
    },
    [projectId],
  );
  const setMany = useCallback(
    (ids: readonly string[], on: boolean) => {
      const next = new Set(byProject.get(projectId) ?? EMPTY);
      for (const id of ids)
        if (on) next.add(id);
        else next.delete(id);
      set(projectId, next);
    },
    [projectId],
  );
  const clear = useCallback(() => set(projectId, new Set()), [projectId]);
  return useMemo(() => ({ selected, has: (id: string) => selected.has(id), toggle, setMany, clear }), [selected, toggle, setMany, clear]);
}

export type ItemSelection = ReturnType<typeof useItemSelection>;
