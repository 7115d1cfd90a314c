// The side list of live detections. Only the rows in view are rendered: a photo may hold
// thousands, and a row per detection in the page would make opening it slow.

import { useLayoutEffect, useRef, useState } from 'react';
import type { Label } from '../../projects/types';
import { Icon } from '../../ground/kit/Icon';
import { detectionStatus, labelName, type ListRow } from './editorModel';

export const ROW_HEIGHT = 26;
const OVERSCAN = 8;

export interface DetectionListProps {
  rows: readonly ListRow[];
  labels: readonly Label[];
  selectedId: string | null;
  onSelect: (id: string) => void;
}

function Outline({ color, dashed, round }: { color: string; dashed: boolean; round: boolean }) {
  return <span className="ed-outline" style={{ borderColor: color, borderStyle: dashed ? 'dashed' : 'solid', borderRadius: round ? '50%' : 2 }} />;
}

export function DetectionList({ rows, labels, selectedId, onSelect }: DetectionListProps) {
  const box = useRef<HTMLDivElement>(null);
  const [view, setView] = useState({ top: 0, height: 400 });
  const colors = new Map(labels.map((l) => [l.id, l.color]));

  useLayoutEffect(() => {
    const el = box.current;
    if (!el) return;
    const measure = () => setView({ top: el.scrollTop, height: el.clientHeight });
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    return () => observer.disconnect();
  }, []);

  // A detection chosen on the canvas is brought into view.
  useLayoutEffect(() => {
    const el = box.current;
    const i = selectedId ? rows.findIndex((r) => r.detection.id === selectedId) : -1;
    if (!el || i < 0) return;
    const top = i * ROW_HEIGHT;
    if (top < el.scrollTop) el.scrollTop = top;
    else if (top + ROW_HEIGHT > el.scrollTop + el.clientHeight) el.scrollTop = top + ROW_HEIGHT - el.clientHeight;
  }, [selectedId, rows]);

  const first = Math.max(0, Math.floor(view.top / ROW_HEIGHT) - OVERSCAN);
  const last = Math.min(rows.length, Math.ceil((view.top + view.height) / ROW_HEIGHT) + OVERSCAN);
  return (
    <div
      ref={box}
      className="scroll ed-list"
      role="listbox"
      aria-label="Detecciones"
      onScroll={(e) => setView({ top: e.currentTarget.scrollTop, height: e.currentTarget.clientHeight })}
    >
      <div style={{ height: rows.length * ROW_HEIGHT, position: 'relative' }}>
        {rows.slice(first, last).map((r, k) => {
          const d = r.detection;
          const relabelled = d.source !== 'manual' && d.aiLabelId !== undefined && d.aiLabelId !== d.labelId;
          return (
            <div
              key={d.id}
              role="option"
              aria-selected={d.id === selectedId}
              data-detection-id={d.id}
              className={`ed-row${d.id === selectedId ? ' selected' : ''}`}
              style={{ top: (first + k) * ROW_HEIGHT, height: ROW_HEIGHT }}
              onClick={() => onSelect(d.id)}
            >
              <span className="num faint ed-row-num">{r.number}</span>
              <Outline color={colors.get(d.labelId) ?? '#fff'} dashed={d.source === 'manual'} round={d.shape === 'ellipse'} />
              <span className="ellipsis ed-row-name">
                {labelName(labels, d.labelId)}
                {relabelled && <span className="faint"> IA: {labelName(labels, d.aiLabelId!)}</span>}
              </span>
              {d.reviewed && (
                <span title="Revisada en la cola por confianza" style={{ color: 'var(--ok)', display: 'inline-flex' }}>
                  <Icon name="check" size={12} />
                </span>
              )}
              <span className="num ed-row-status">{detectionStatus(d)}</span>
            </div>
          );
        })}
      </div>
    </div>
  );
}
