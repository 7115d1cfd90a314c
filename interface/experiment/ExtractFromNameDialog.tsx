import { useMemo, useState } from 'react';
import type { AnalysisImage } from '../projects/types';
import { metaValue } from '../results/stats/meta';
import { pluralize } from '../ground/format';
import { DialogFooter } from '../ground/kit/DialogFooter';
import { Modal } from '../ground/kit/Modal';
import { TextField } from '../ground/kit/TextField';
import { useAppStore } from '../ground/store';
import { applyMetaEditsWithUndo, type MetaEdit } from './metaEdits';
import { defaultPattern, fieldsFromName, patternFields } from './nameFields';

export interface ExtractFromNameDialogProps {
  analysisId: string;
  fields: readonly string[];
  /** The target images in row order. */
  targets: readonly AnalysisImage[];
  onClose: () => void;
}

const PREVIEW_ROWS = 8;

/** The edits a pattern makes; a stored value is kept unless `replace`. */
export function extractEdits(targets: readonly AnalysisImage[], pattern: string, fields: readonly string[], replace: boolean): MetaEdit[] {
  const edits: MetaEdit[] = [];
  for (const image of targets) {
    for (const [field, value] of Object.entries(fieldsFromName(image.name, pattern, fields))) {
      if (replace || metaValue(image, field) === '') edits.push({ imageId: image.id, field, value });
    }
  }
  return edits;
}

export function ExtractFromNameDialog({ analysisId, fields, targets, onClose }: ExtractFromNameDialogProps) {
  const [pattern, setPattern] = useState(() => defaultPattern(fields));
  const [replace, setReplace] = useState(false);
  const used = useMemo(() => patternFields(pattern, fields), [pattern, fields]);
  const preview = targets.slice(0, PREVIEW_ROWS);
  const apply = () => {
    applyMetaEditsWithUndo(
      useAppStore.getState,
      analysisId,
      extractEdits(targets, pattern, fields, replace),
      (n) => `Se completaron datos en ${pluralize(n, 'imagen', 'imágenes')}`,
      'El patrón no cambió ningún dato',
    );
    onClose();
  };
  return (
    <Modal
      title="Extraer datos del nombre del archivo"
      onClose={onClose}
      width={620}
      footer={
        <DialogFooter
          onCancel={onClose}
          onConfirm={apply}
          disabled={used.length === 0}
          confirmLabel={`Aplicar a ${pluralize(targets.length, 'imagen', 'imágenes')}`}
        />
      }
    >
      <TextField
        id="extract-pattern"
        label="Patrón"
        style={{ fontFamily: 'ui-monospace, monospace' }}
        value={pattern}
        spellCheck={false}
        onText={setPattern}
        hint={
          <>
            El nombre se corta en partes por guion bajo, guion, espacio o punto. Cada parte del patrón toma la parte del nombre en la misma posición:{' '}
            {'{Campo}'} la guarda en ese campo y {'{*}'} la ignora. Campos: {fields.map((f) => `{${f}}`).join(' ')}
          </>
        }
      />
      <label style={{ display: 'flex', gap: 8, alignItems: 'center', fontSize: 13 }}>
        <input type="checkbox" checked={replace} onChange={(e) => setReplace(e.target.checked)} />
        Reemplazar los valores que ya están cargados
      </label>
      <div className="table-x" style={{ marginTop: 10 }}>
        <table className="table" aria-label="Vista previa">
          <thead>
            <tr>
              <th>Archivo</th>
              {used.map((f) => (
                <th key={f}>{f}</th>
              ))}
            </tr>
          </thead>
          <tbody>
            {preview.map((image) => {
              const values = fieldsFromName(image.name, pattern, fields);
              return (
                <tr key={image.id}>
                  <td className="ellipsis" style={{ maxWidth: 220 }}>
                    {image.name}
                  </td>
                  {used.map((f) => (
                    <td key={f}>{Object.prototype.hasOwnProperty.call(values, f) ? values[f] : '—'}</td>
                  ))}
                </tr>
              );
            })}
          </tbody>
        </table>
      </div>
      {targets.length > PREVIEW_ROWS && <div className="field-hint">Vista previa de las primeras {PREVIEW_ROWS}.</div>}
    </Modal>
  );
}
