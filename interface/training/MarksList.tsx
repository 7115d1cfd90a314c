import { useEffect, useRef, useState } from 'react';
import { effectivePixelSizeUm } from '../images/measure';
import type { ExampleMark, Project, TrainingImage } from '../projects/types';
import { Kbd } from '../ground/kit/Kbd';
import { LabelChip } from '../ground/kit/LabelChip';
import { useAppStore } from '../ground/store';
import { markSizeText, withNote } from './annotate';
import type { TrainingActions } from './trainingActions';
import type { TrainingScreen } from './useTrainingScreen';

function NoteField({ image, mark }: { image: TrainingImage; mark: ExampleMark }) {
  const [text, setText] = useState(mark.note ?? '');
  const ref = useRef<HTMLInputElement>(null);
  useEffect(() => setText(mark.note ?? ''), [mark.note]);
  const save = () => useAppStore.getState().editMarks(image.id, (ms) => withNote(ms, mark.id, text));
  return (
    <input
      ref={ref}
      className="input"
      aria-label="Comentario (opcional)"
      placeholder="Comentario (opcional)"
      value={text}
      onClick={(e) => e.stopPropagation()}
      onChange={(e) => setText(e.target.value)}
      onBlur={save}
      onKeyDown={(e) => {
        if (e.key === 'Enter' || e.key === 'Escape') {
          e.stopPropagation();
          ref.current?.blur();
        }
      }}
    />
  );
}

function ShapeOutline({ mark, color }: { mark: ExampleMark; color: string }) {
  return (
    <span
      aria-hidden="true"
      style={{ width: 12, height: 12, flex: 'none', border: `2px solid ${color}`, borderRadius: mark.shape === 'ellipse' ? '50%' : 2 }}
    />
  );
}

export function MarksList({ project, image, screen, act }: { project: Project; image: TrainingImage; screen: TrainingScreen; act: TrainingActions }) {
  const umPerPx = effectivePixelSizeUm(image, project);
  const toggle = (id: string) => {
    if (screen.markId === id) screen.setMarkId(null);
    else {
      screen.setMarkId(id);
      screen.setTool('select');
    }
  };
  return (
    <div className="tr-marks">
      <div className="tr-col-head">
        <span>Ejemplos en esta imagen</span>
        <span className="faint num">{image.marks.length}</span>
      </div>
      <div className="tr-mark-rows scroll">
        {image.marks.length === 0 && (
          <div className="tr-empty-note">
            Dibujá con <Kbd>R</Kbd> o <Kbd>C</Kbd> sobre una célula para marcarla.
          </div>
        )}
        {image.marks.map((mark, i) => {
          const label = project.labels.find((l) => l.id === mark.labelId);
          const open = screen.markId === mark.id;
          return (
            <div key={mark.id} className={open ? 'tr-mark open' : 'tr-mark'}>
              <div
                role="button"
                tabIndex={0}
                aria-pressed={open}
                className={open ? 'list-row selected' : 'list-row'}
                onClick={() => toggle(mark.id)}
                onKeyDown={(e) => {
                  if (e.key === 'Enter') toggle(mark.id);
                }}
              >
                <span className="faint num" style={{ width: 18, fontSize: 11 }}>
                  {i + 1}
                </span>
                <ShapeOutline mark={mark} color={label?.color ?? '#fff'} />
                <div style={{ flex: 1, minWidth: 0 }}>
                  <div className="ellipsis" style={{ fontSize: 12 }}>
                    {label?.name ?? 'Sin etiqueta'}
                  </div>
                  {!open && mark.note && (
                    <div className="faint ellipsis" style={{ fontSize: 11 }}>
                      {mark.note}
                    </div>
                  )}
                </div>
                <span className="faint num" style={{ fontSize: 11 }}>
                  {markSizeText(mark, image, umPerPx)}
                </span>
              </div>
              {open && (
                <div className="tr-mark-detail">
                  <div style={{ display: 'flex', flexWrap: 'wrap', gap: 4 }}>
                    {project.labels.map((l, k) => (
                      <LabelChip
                        key={l.id}
                        label={l}
                        size="sm"
                        shortcut={k < 9 ? k + 1 : undefined}
                        active={l.id === mark.labelId}
                        onClick={() => act.relabel(mark.id, l.id)}
                      />
                    ))}
                  </div>
                  <NoteField image={image} mark={mark} />
                  <div style={{ display: 'flex', alignItems: 'center', justifyContent: 'space-between' }}>
                    <span className="faint" style={{ fontSize: 11 }}>
                      1–9 cambia la etiqueta
                    </span>
                    <button type="button" className="btn btn-sm btn-danger" onClick={() => act.remove(mark.id)}>
                      Borrar
                    </button>
                  </div>
                </div>
              )}
            </div>
          );
        })}
      </div>
    </div>
  );
}
