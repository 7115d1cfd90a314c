import { useEffect, useRef } from 'react';
import type { Label } from '../../projects/types';
import { Kbd } from '../../ground/kit';
import { isTextEntryTarget, modalDialogOpen } from '../../ground/keys';
import { CountHud } from './CountHud';
import { quickCountFooter, quickCountKeyAction, quickCountRows, type QuickCountConfig } from './quickCountModel';

export interface QuickCountHudProps {
  labels: readonly Label[];
  config: QuickCountConfig;
  counts: Readonly<Record<string, number>>;
  activeId: string | null;
  onActive: (id: string) => void;
  onSize: (size: number) => void;
  onExit: () => void;
  onEdit: () => void;
}

/** The counter's panel; while shown it takes its keys on the window before any other handler. */
export function QuickCountHud({ labels, config, counts, activeId, onActive, onSize, onExit, onEdit }: QuickCountHudProps) {
  const rows = quickCountRows(labels, config, counts);
  const live = useRef({ labels, config, onActive, onSize, onExit });
  live.current = { labels, config, onActive, onSize, onExit };

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      // An open popover (display adjustments) closes on Escape before counting ends.
      if (e.key === 'Escape' && document.querySelector('[role="dialog"]')) return;
      const { labels, config, onActive, onSize, onExit } = live.current;
      const action = quickCountKeyAction(e, config.size, isTextEntryTarget(e.target) || modalDialogOpen());
      if (!action) return;
      e.preventDefault();
      e.stopImmediatePropagation();
      if (action.kind === 'slot') {
        const id = config.labelIds[action.index];
        if (id && labels.some((l) => l.id === id)) onActive(id);
      } else if (action.kind === 'size') onSize(action.size);
      else if (action.kind === 'finish') onExit();
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, []);

  return (
    <CountHud
      title="Contador rápido"
      rows={rows}
      activeId={activeId}
      onPick={onActive}
      footer={
        <>
          <p>{quickCountFooter(rows.length, config.size)}</p>
          <div className="qc-hud-actions">
            <button type="button" className="btn btn-sm" title="Cambiar las etiquetas o el tamaño de la marca" onClick={onEdit}>
              Cambiar…
            </button>
            <button type="button" className="btn btn-sm" onClick={onExit}>
              Terminar <Kbd>Esc</Kbd>
            </button>
          </div>
        </>
      }
    />
  );
}
