import { useState } from 'react';
import type { Analysis } from '../../projects/types';
import { formatUsd } from '../../providers/prices';
import { DialogFooter } from '../../ground/kit/DialogFooter';
import { Modal } from '../../ground/kit/Modal';
import { useAppStore } from '../../ground/store';
import { proposedCap } from './runDialogModel';
import { UsdField } from './UsdField';

export interface RaiseCapDialogProps {
  analysis: Analysis;
  spent: number;
  onClose: () => void;
}

/** The new cap typed, or none when it is not above what was spent. */
export function readRaisedCap(text: string, spent: number): number | undefined {
  const usd = Number(text.replace(',', '.'));
  if (text.trim() === '' || !Number.isFinite(usd)) return undefined;
  return Math.round(usd * 1e6) > Math.round(spent * 1e6) ? usd : undefined;
}

export function RaiseCapDialog({ analysis, spent, onClose }: RaiseCapDialogProps) {
  const [typed, setTyped] = useState(() => proposedCap(analysis.costCapUsd, spent));
  const [remove, setRemove] = useState(false);
  const cap = readRaisedCap(typed, spent);
  const valid = remove || cap !== undefined;

  const save = () => {
    if (!valid) return;
    const { updateAnalysis, runAnalysis } = useAppStore.getState();
    updateAnalysis(analysis.id, (a) => {
      const next = { ...a };
      if (remove) delete next.costCapUsd;
      else next.costCapUsd = cap;
      return next;
    });
    onClose();
    void runAnalysis(analysis.id);
  };

  const footer = <DialogFooter onCancel={onClose} onConfirm={save} disabled={!valid} confirmLabel="Guardar y reanudar" />;
  return (
    <Modal title="Subir tope de gasto" onClose={onClose} width={400} footer={footer}>
      <div style={{ display: 'flex', flexDirection: 'column', gap: 12 }}>
        <div className="muted" style={{ fontSize: 13 }}>
          Llevás gastado {formatUsd(spent)}
          {analysis.costCapUsd !== undefined ? ` de un tope de ${formatUsd(analysis.costCapUsd)}` : ''}.
        </div>
        <UsdField id="raise-cap" label="Nuevo tope" autoFocus disabled={remove} value={typed} onText={setTyped} onEnter={save}>
          {!remove && cap === undefined && (
            <div className="field-hint" style={{ color: 'var(--danger)' }}>
              Tiene que ser mayor a lo ya gastado.
            </div>
          )}
        </UsdField>
        <label style={{ display: 'flex', gap: 6, alignItems: 'center', fontSize: 13 }}>
          <input type="checkbox" checked={remove} onChange={(e) => setRemove(e.target.checked)} />
          Quitar el tope
        </label>
      </div>
    </Modal>
  );
}
