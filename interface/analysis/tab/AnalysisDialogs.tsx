import { useState } from 'react';
import type { Analysis } from '../../projects/types';
import { formatDateTime, pluralize } from '../../ground/format';
import { ConfirmDialog, confirmTextMatches } from '../../ground/kit/ConfirmDialog';
import { Modal } from '../../ground/kit/Modal';
import { NameDialog } from '../../ground/kit/NameDialog';
import { useAppStore } from '../../ground/store';

interface DialogProps {
  analysis: Analysis;
  onClose: () => void;
}

export function RenameAnalysisDialog({ analysis, onClose }: DialogProps) {
  return (
    <NameDialog
      title="Renombrar análisis"
      initial={analysis.name}
      onSave={(name) => useAppStore.getState().renameAnalysis(analysis.id, name)}
      onClose={onClose}
    />
  );
}

export function LockAnalysisDialog({ analysis, onClose }: DialogProps) {
  return (
    <ConfirmDialog
      title={`Bloquear «${analysis.name}»`}
      confirmLabel="Bloquear"
      body={
        <>
          El análisis queda de <b>solo lectura</b>: no se podrán corregir detecciones, agregar imágenes ni volver a analizar. Queda registrado quién
          lo bloqueó y cuándo. Para hacer cambios después, vas a poder duplicarlo como borrador.
        </>
      }
      onConfirm={() => void useAppStore.getState().lockAnalysis(analysis.id)}
      onClose={onClose}
    />
  );
}

export function DeleteAnalysisDialog({ analysis, onClose }: DialogProps) {
  const remove = () => void useAppStore.getState().deleteAnalysis(analysis.id);
  const [typed, setTyped] = useState('');
  if (!analysis.locked) {
    return (
      <ConfirmDialog
        title={`Eliminar «${analysis.name}»`}
        confirmLabel="Eliminar"
        danger
        body={`${pluralize(analysis.images.length, 'Se borra su imagen', 'Se borran sus {n} imágenes')} y todos sus resultados. Las imágenes que enviaste a entrenamiento se conservan. Esta acción no se puede deshacer.`}
        onConfirm={remove}
        onClose={onClose}
      />
    );
  }
  const lock = analysis.locked;
  const enabled = confirmTextMatches(typed, analysis.name);
  const footer = (
    <>
      <button type="button" className="btn" onClick={onClose}>
        Cancelar
      </button>
      <button
        type="button"
        className="btn btn-primary btn-danger"
        disabled={!enabled}
        onClick={() => {
          remove();
          onClose();
        }}
      >
        Eliminar
      </button>
    </>
  );
  return (
    <Modal title={`Eliminar «${analysis.name}»`} onClose={onClose} width={420} footer={footer}>
      <div style={{ display: 'flex', flexDirection: 'column', gap: 12 }}>
        <div className="banner danger">
          <span>
            Este análisis está bloqueado{lock.by ? ` (por ${lock.by}, ${formatDateTime(lock.at)})` : ''}.{' '}
            {pluralize(analysis.images.length, 'Se borra su imagen', 'Se borran sus {n} imágenes')}, resultados y registro de auditoría. No se puede
            deshacer.
          </span>
        </div>
        <div className="field">
          <label className="field-label" htmlFor="delete-analysis-name">
            Escribí el nombre del análisis para confirmar
          </label>
          <input
            id="delete-analysis-name"
            className="input"
            placeholder={analysis.name}
            value={typed}
            autoFocus
            onChange={(e) => setTyped(e.target.value)}
          />
        </div>
      </div>
    </Modal>
  );
}
