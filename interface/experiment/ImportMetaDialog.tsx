import { useMemo, useState } from 'react';
import type { AnalysisImage } from '../projects/types';
import { pluralize } from '../ground/format';
import { Icon } from '../ground/kit/Icon';
import { DialogFooter } from '../ground/kit/DialogFooter';
import { Modal } from '../ground/kit/Modal';
import { useAppStore } from '../ground/store';
import { appendFields } from './fields';
import { importEdits, planImport, type ImportPlan } from './importMeta';
import { applyMetaEditsWithUndo } from './metaEdits';

export interface ImportMetaDialogProps {
  analysisId: string;
  images: readonly AnalysisImage[];
  fields: readonly string[];
  onClose: () => void;
}

const ACCEPT = '.csv,.tsv,.txt,text/csv,text/tab-separated-values';
const UNMATCHED_SHOWN = 6;

/** Reads the file, adds its new fields to the project and applies its values, with an undo. */
export function runImport(analysisId: string, plan: ImportPlan): number {
  const get = useAppStore.getState;
  if (plan.newFields.length > 0) get().updateProject((p) => appendFields(p, plan.newFields));
  const missing = plan.unmatched.length > 0 ? ` · ${pluralize(plan.unmatched.length, 'fila', 'filas')} sin imagen` : '';
  return applyMetaEditsWithUndo(
    get,
    analysisId,
    importEdits(plan),
    (n) => `Se importaron datos de ${pluralize(n, 'imagen', 'imágenes')}${missing}`,
    `Los datos ya estaban cargados${missing}`,
  );
}

export function ImportMetaDialog({ analysisId, images, fields, onClose }: ImportMetaDialogProps) {
  const [file, setFile] = useState<{ name: string; text: string } | null>(null);
  const plan = useMemo(() => (file ? planImport(file.text, images, fields) : null), [file, images, fields]);
  const ok = plan && !('error' in plan) ? plan : null;
  const matched = ok?.matched.length ?? 0;

  const choose = async (f: File | undefined) => {
    if (!f) return;
    setFile({ name: f.name, text: await f.text() });
  };
  const confirm = () => {
    if (!ok || matched === 0) return;
    onClose();
    runImport(analysisId, ok);
  };

  return (
    <Modal
      title="Importar datos desde CSV o TSV"
      onClose={onClose}
      width={600}
      footer={
        <DialogFooter
          onCancel={onClose}
          onConfirm={confirm}
          disabled={matched === 0}
          confirmLabel={matched > 0 ? `Importar ${pluralize(matched, 'fila', 'filas')}` : 'Importar'}
        />
      }
    >
      <p className="muted" style={{ fontSize: 13, marginTop: 0 }}>
        La primera fila son los títulos. Una columna con el nombre del archivo (archivo, imagen, nombre…) y una columna por dato. Los títulos que no
        coinciden con un campo existente se agregan como campos nuevos. Separador: coma, punto y coma o tabulación.
      </p>
      <label className="dropzone" style={{ display: 'flex', flexDirection: 'column', alignItems: 'center', gap: 4, padding: 18, cursor: 'pointer' }}>
        <input
          type="file"
          accept={ACCEPT}
          style={{ display: 'none' }}
          aria-label="Archivo CSV o TSV"
          onChange={(e) => void choose(e.target.files?.[0])}
        />
        <Icon name="upload" />
        <span>{file?.name ?? 'Elegir archivo'}</span>
        <span className="faint" style={{ fontSize: 11.5 }}>
          .csv · .tsv · .txt
        </span>
      </label>
      {plan && 'error' in plan && (
        <div className="banner danger" role="alert" style={{ marginTop: 10 }}>
          {plan.error}
        </div>
      )}
      {ok && (
        <div style={{ display: 'flex', flexDirection: 'column', gap: 4, marginTop: 10, fontSize: 13 }} data-import-summary>
          <div>
            Columna de archivo: <b>{ok.fileHeader ?? '(primera)'}</b>
          </div>
          <div>Campos: {ok.columns.length > 0 ? ok.columns.map((c) => (c.isNew ? `${c.header} (nuevo)` : c.header)).join(' · ') : 'ninguno'}</div>
          <div style={{ color: matched > 0 ? 'var(--ok)' : 'var(--danger)' }}>
            {matched === 1 ? '1 fila coincide' : `${pluralize(matched, 'fila', 'filas')} coinciden`} con imágenes del lote
          </div>
          {ok.unmatched.length > 0 && (
            <div className="muted">
              Sin imagen ({ok.unmatched.length}): {ok.unmatched.slice(0, UNMATCHED_SHOWN).join(', ')}
              {ok.unmatched.length > UNMATCHED_SHOWN ? '…' : ''}
            </div>
          )}
        </div>
      )}
    </Modal>
  );
}
