import { useState } from 'react';
import type { Label } from '../projects/types';
import { pluralize } from '../ground/format';
import { ConfirmDialog } from '../ground/kit/ConfirmDialog';
import { DialogFooter } from '../ground/kit/DialogFooter';
import { Modal } from '../ground/kit/Modal';
import { TextField } from '../ground/kit/TextField';
import { useAppStore } from '../ground/store';
import { PalettePicker } from './PalettePicker';

export function EditLabelDialog({ label, markCount, onClose }: { label: Label; markCount: number; onClose: () => void }) {
  const [name, setName] = useState(label.name);
  const [description, setDescription] = useState(label.description);
  const [color, setColor] = useState(label.color);
  const [confirming, setConfirming] = useState(false);

  const save = () => {
    useAppStore.getState().updateLabel(label.id, { name: name.trim() || label.name, description: description.trim(), color });
    onClose();
  };
  const remove = () => {
    useAppStore.getState().deleteLabel(label.id);
    onClose();
  };

  const footer = (
    <DialogFooter
      onCancel={onClose}
      onConfirm={save}
      before={
        <button
          type="button"
          className="btn btn-danger"
          style={{ marginRight: 'auto' }}
          onClick={() => (markCount > 0 ? setConfirming(true) : remove())}
        >
          Eliminar
        </button>
      }
    />
  );
  return (
    <Modal title="Editar etiqueta" onClose={onClose} footer={footer}>
      <div style={{ display: 'flex', flexDirection: 'column', gap: 14 }}>
        <TextField id="label-name" label="Nombre" autoFocus value={name} onText={setName} onEnter={save} />
        <div className="field">
          <label className="field-label" htmlFor="label-description">
            Descripción
          </label>
          <textarea
            id="label-description"
            className="textarea"
            placeholder="Criterio visual: p. ej. núcleo íntegro, contorno definido"
            value={description}
            onChange={(e) => setDescription(e.target.value)}
          />
          <span className="field-hint">La descripción se envía a la IA junto con los ejemplos.</span>
        </div>
        <div className="field">
          <span className="field-label">Color</span>
          <PalettePicker current={color} onPick={setColor} />
        </div>
        <div className="faint" style={{ fontSize: 12 }}>
          {pluralize(markCount, 'ejemplo', 'ejemplos')} con esta etiqueta
        </div>
      </div>
      {confirming && (
        <ConfirmDialog
          title="Eliminar etiqueta"
          body={`Se elimina ${label.name} y sus ${pluralize(markCount, 'ejemplo', 'ejemplos')} en todas las imágenes de entrenamiento. Esta acción no se puede deshacer.`}
          confirmLabel="Eliminar"
          danger
          onConfirm={remove}
          onClose={() => setConfirming(false)}
        />
      )}
    </Modal>
  );
}
