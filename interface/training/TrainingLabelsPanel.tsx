import { useMemo, useState } from 'react';
import type { Label, Project, TrainingImage } from '../projects/types';
import { Icon } from '../ground/kit/Icon';
import { Kbd } from '../ground/kit/Kbd';
import { useAppStore } from '../ground/store';
import { EditLabelDialog } from './EditLabelDialog';
import { markCountsByLabel } from './labels';
import { MarksList } from './MarksList';
import { PalettePicker } from './PalettePicker';
import type { TrainingActions } from './trainingActions';
import type { TrainingScreen } from './useTrainingScreen';

function NewLabelField({ onDone }: { onDone: (name: string | null) => void }) {
  const [name, setName] = useState('');
  return (
    <input
      className="input"
      autoFocus
      aria-label="Nombre de la etiqueta nueva"
      placeholder="Nombre (p. ej. En mitosis)"
      value={name}
      onChange={(e) => setName(e.target.value)}
      onBlur={() => onDone(name)}
      onKeyDown={(e) => {
        if (e.key === 'Enter') onDone(name);
        if (e.key === 'Escape') {
          e.stopPropagation();
          onDone(null);
        }
      }}
    />
  );
}

function LabelRow({
  label,
  index,
  active,
  here,
  total,
  onActivate,
  onEdit,
}: {
  label: Label;
  index: number;
  active: boolean;
  here: number;
  total: number;
  onActivate: () => void;
  onEdit: () => void;
}) {
  const [picking, setPicking] = useState(false);
  return (
    <div
      role="button"
      tabIndex={0}
      className={active ? 'list-row selected tr-label-row' : 'list-row tr-label-row'}
      title="Clic: etiqueta activa · Doble clic: editar"
      onClick={onActivate}
      onDoubleClick={onEdit}
      onKeyDown={(e) => {
        if (e.key === 'Enter') onActivate();
      }}
    >
      <span style={{ position: 'relative' }}>
        <button
          type="button"
          className="tr-swatch"
          title="Cambiar color"
          style={{ background: label.color }}
          onClick={(e) => {
            e.stopPropagation();
            setPicking((p) => !p);
          }}
        />
        {picking && (
          <PalettePicker
            current={label.color}
            onPick={(color) => {
              useAppStore.getState().updateLabel(label.id, { color });
              setPicking(false);
            }}
            onClose={() => setPicking(false)}
          />
        )}
      </span>
      <div style={{ flex: 1, minWidth: 0 }}>
        <div className="ellipsis" style={{ fontSize: 12.5, fontWeight: 500 }}>
          {label.name}
        </div>
        <div className="faint ellipsis" style={{ fontSize: 11 }}>
          {label.description || 'Sin descripción'}
        </div>
      </div>
      <span className="faint num" title="En esta imagen / total" style={{ fontSize: 11 }}>
        {here} / {total}
      </span>
      {index < 9 && <Kbd>{index + 1}</Kbd>}
      <button
        type="button"
        className="btn btn-ghost btn-icon tr-hover-action"
        title="Editar etiqueta"
        onClick={(e) => {
          e.stopPropagation();
          onEdit();
        }}
      >
        <Icon name="edit" size={13} />
      </button>
    </div>
  );
}

export function TrainingLabelsPanel({
  project,
  image,
  screen,
  act,
}: {
  project: Project;
  image: TrainingImage | null;
  screen: TrainingScreen;
  act: TrainingActions;
}) {
  const [adding, setAdding] = useState(false);
  const [editing, setEditing] = useState<Label | null>(null);
  const totals = useMemo(() => markCountsByLabel(project.trainingImages), [project.trainingImages]);
  const here = useMemo(() => markCountsByLabel(image ? [image] : []), [image]);

  const addLabel = (name: string | null) => {
    setAdding(false);
    if (name === null || name.trim() === '') return;
    const id = useAppStore.getState().findOrCreateLabel(name);
    if (id) screen.setActiveId(id);
  };

  return (
    <div className="tr-labels">
      <div className="tr-col-head">
        <span>Etiquetas</span>
        <button type="button" className="btn btn-ghost btn-sm" onClick={() => setAdding(true)}>
          + Nueva
        </button>
      </div>
      {adding && (
        <div style={{ padding: '0 8px 6px' }}>
          <NewLabelField onDone={addLabel} />
        </div>
      )}
      <div className="tr-label-rows scroll">
        {project.labels.length === 0 && <div className="tr-empty-note">Creá etiquetas acá o dibujando una forma sobre la imagen.</div>}
        {project.labels.map((label, i) => (
          <LabelRow
            key={label.id}
            label={label}
            index={i}
            active={screen.active?.id === label.id}
            here={here.get(label.id) ?? 0}
            total={totals.get(label.id) ?? 0}
            onActivate={() => screen.setActiveId(label.id)}
            onEdit={() => setEditing(label)}
          />
        ))}
      </div>
      {image && <MarksList project={project} image={image} screen={screen} act={act} />}
      {editing && <EditLabelDialog label={editing} markCount={totals.get(editing.id) ?? 0} onClose={() => setEditing(null)} />}
    </div>
  );
}
