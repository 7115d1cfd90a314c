import { useCallback, useRef, useState } from 'react';
import type { Label } from '../../projects/types';
import type { QuickCountHudProps } from './QuickCountHud';
import type { QuickCountSetupProps } from './QuickCountSetup';
import { loadQuickCount, saveQuickCount, withExistingLabels, type QuickCountConfig, type QuickCountScope } from './quickCountModel';

export interface QuickCountHost {
  projectId: string | null | undefined;
  scope: QuickCountScope;
  labels: readonly Label[];
  /** The host's `defaultMarkSize` for the current picture, asked when the setup opens without a stored size. */
  defaultSize: () => number;
  /** Counting began: go full screen, drop the selection and any pending shape. */
  onStart?: () => void;
  /** Counting ended: leave full screen. */
  onFinish?: () => void;
}

/** What the host does with a counting click; it decides what a mark is and keeps its undo history. */
export interface QuickCountMarks {
  add: (box: { x: number; y: number; w: number; h: number }, labelId: string) => void;
  relabel: (id: string, labelId: string) => void;
  remove: (id: string) => void;
}

/**
 * The counter's state for one host. The host renders `setup` in a `QuickCountSetup`, `hud(counts)`
 * in a `QuickCountHud` inside the canvas's full-screen HUD, and gives the canvas `canvas` and
 * `pointHandlers(marks)` while counting.
 */
export function useQuickCount(host: QuickCountHost) {
  const [config, setConfig] = useState<QuickCountConfig | null>(null);
  const [activeId, setActiveId] = useState<string | null>(null);
  const [setupOpen, setSetupOpen] = useState(false);
  const live = useRef(host);
  live.current = host;

  const begin = useCallback((next: QuickCountConfig) => {
    const { projectId, scope, onStart } = live.current;
    if (projectId) saveQuickCount(projectId, scope, next);
    setConfig(next);
    setActiveId(next.labelIds[0] ?? null);
    setSetupOpen(false);
    onStart?.();
  }, []);

  const start = useCallback(() => {
    const { projectId, scope, labels } = live.current;
    const stored = projectId ? loadQuickCount(projectId, scope) : null;
    const usable = stored && withExistingLabels(stored, labels);
    if (usable && usable.labelIds.length > 0) begin(usable);
    else setSetupOpen(true);
  }, [begin]);

  const finish = useCallback(() => {
    setConfig(null);
    setActiveId(null);
    setSetupOpen(false);
    live.current.onFinish?.();
  }, []);

  const setSize = useCallback((size: number) => {
    setConfig((c) => {
      if (!c) return c;
      const next = { ...c, size };
      const { projectId, scope } = live.current;
      if (projectId) saveQuickCount(projectId, scope, next);
      return next;
    });
  }, []);

  const counting = config !== null;
  const activeLabel = host.labels.find((l) => l.id === activeId) ?? null;
  const stored = setupOpen && host.projectId ? loadQuickCount(host.projectId, host.scope) : null;

  return {
    counting,
    config,
    activeId,
    /** The button and the key P: start, or finish while counting. */
    toggle: () => (counting ? finish() : start()),
    start,
    finish,
    setActive: setActiveId,
    setSize,
    /** Props for `QuickCountSetup`, or null while it is closed. */
    setup: setupOpen
      ? ({
          labels: host.labels,
          initial: config ?? stored,
          defaultSize: config?.size ?? stored?.size ?? host.defaultSize(),
          onStart: begin,
          onClose: () => setSetupOpen(false),
        } satisfies Omit<QuickCountSetupProps, 'onCreateLabel'>)
      : null,
    /** Props for `QuickCountHud` while counting. */
    hud: (counts: Readonly<Record<string, number>>): QuickCountHudProps | null =>
      config && {
        labels: host.labels,
        config,
        counts,
        activeId,
        onActive: setActiveId,
        onSize: setSize,
        onExit: finish,
        onEdit: () => setSetupOpen(true),
      },
    /** The canvas settings while counting: the point tool in the active label's colour. */
    canvas: config ? { tool: 'point' as const, pointSize: config.size, pointColor: activeLabel?.color ?? '#fff' } : null,
    pointHandlers: (marks: QuickCountMarks) => ({
      onPoint: (box: { x: number; y: number; w: number; h: number }) => activeId && marks.add(box, activeId),
      onPointHit: (id: string) => activeId && marks.relabel(id, activeId),
      onPointRemove: (id: string) => marks.remove(id),
    }),
  };
}

export type QuickCount = ReturnType<typeof useQuickCount>;
