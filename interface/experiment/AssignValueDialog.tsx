import { useId, useMemo, useState } from 'react';
import type { AnalysisImage } from '../projects/types';
import { distinctMetaValues } from '../results/stats/meta';
import { pluralize } from '../ground/format';
import { DialogFooter } from '../ground/kit/DialogFooter';
import { Modal } from '../ground/kit/Modal';
import { TextField } from '../ground/kit/TextField';
import { useAppStore } from '../ground/store';
import { applyMetaEditsWithUndo } from './metaEdits';

export interface AssignValueDialogProps {
  analysisId: string;
  images: readonly AnalysisImage[];
  fields: readonly string[];
  /** The selected images in row order, or every row when none is selected. */
  targets: readonly string[];
  onClose: () => void;
}

export const assignedText = (field: string, value: string, n: number) =>
  `«${field}» = «${value.trim() || 'vacío'}» en ${pluralize(n, 'imagen', 'imágenes')}`;

export function AssignValueDialog({ analysisId, images, fields, targets, onClose }: AssignValueDialogProps) {
  const [field, setField] = useState(fields[0] ?? '');
  const [value, setValue] = useState('');
  const listId = useId();
  const suggestions = useMemo(() => distinctMetaValues(images, field), [images, field]);
  const apply = () => {
    const edits = targets.map((imageId) => ({ imageId, field, value }));
    applyMetaEditsWithUndo(useAppStore.getState, analysisId, edits, (n) => assignedText(field, value, n));
    onClose();
  };
  return (
    <Modal
      title="Asignar valor"
      onClose={onClose}
      width={420}
      footer={
        <DialogFooter
          onCancel={onClose}
          onConfirm={apply}
          disabled={!field}
          confirmLabel={`Asignar a ${pluralize(targets.length, 'imagen', 'imágenes')}`}
        />
      }
    >
      <div className="field">
        <label className="field-label" htmlFor="assign-field">
          Campo
        </label>
        <select id="assign-field" className="select" value={field} onChange={(e) => setField(e.target.value)}>
          {fields.map((f) => (
            <option key={f} value={f}>
              {f}
            </option>
          ))}
        </select>
      </div>
      <TextField
        id="assign-value"
        label="Valor"
        autoFocus
        list={listId}
        placeholder="Ej.: Control, Tratado 10 µM, 24 h"
        value={value}
        onText={setValue}
        onEnter={apply}
        hint="Vacío borra el valor. Sin selección se aplica a todas las imágenes del lote."
      >
        <datalist id={listId}>
          {suggestions.map((s) => (
            <option key={s} value={s} />
          ))}
        </datalist>
      </TextField>
    </Modal>
  );
}
