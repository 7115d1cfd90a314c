import { useEffect, useRef, useState } from 'react';
import type { Label } from '../../projects/types';
import { DialogFooter, Kbd, Modal } from '../../ground/kit';
import { hasRepeatedLabel, initialSlots, MIN_MARK_SIZE, setupResult, type QuickCountConfig } from './quickCountModel';

export interface QuickCountSetupProps {
  labels: readonly Label[];
  initial: QuickCountConfig | null;
  /** Used when there is no stored configuration. */
  defaultSize: number;
  onStart: (config: QuickCountConfig) => void;
  onClose: () => void;
  /** Creates a project label and gives its id; the setup offers creation only with it. */
  onCreateLabel?: (name: string) => string | null;
}

const SLIDER_MIN = 4;
const SLIDER_MAX = 400;

export function QuickCountSetup({ labels, initial, defaultSize, onStart, onClose, onCreateLabel }: QuickCountSetupProps) {
  const [slots, setSlots] = useState(() => initialSlots(labels, initial));
  const [sizeText, setSizeText] = useState(() => String(initial?.size ?? defaultSize));
  const [newName, setNewName] = useState('');
  const first = useRef<HTMLSelectElement>(null);
  useEffect(() => first.current?.focus(), []);

  const size = Number(sizeText.replace(',', '.'));
  const result = setupResult(slots, sizeText.trim() === '' ? NaN : size);
  const repeated = hasRepeatedLabel(slots);
  const freeSlot = slots.indexOf('');
  const start = () => result && onStart(result);

  const addLabel = () => {
    const name = newName.trim();
    if (!name || freeSlot < 0 || !onCreateLabel) return;
    const existing = labels.find((l) => l.name.trim().toLowerCase() === name.toLowerCase());
    const id = existing ? existing.id : onCreateLabel(name);
    if (!id) return;
    setNewName('');
    if (!slots.includes(id)) setSlots((s) => s.map((v, i) => (i === s.indexOf('') ? id : v)));
  };

  return (
    <Modal
      title="Contador rápido"
      onClose={onClose}
      width={460}
      footer={<DialogFooter onCancel={onClose} onConfirm={start} disabled={!result} confirmLabel="Empezar a contar" />}
    >
      <div className="qc-setup">
        <p>
          Elegí hasta 4 etiquetas. Mientras contás, las teclas 1–4 cambian la etiqueta y cada clic marca una célula, sin dibujarla. Un clic sobre una
          célula ya marcada le cambia la etiqueta.
        </p>
        <div className="qc-slots">
          {slots.map((id, i) => {
            const label = labels.find((l) => l.id === id);
            return (
              <div key={i} className="qc-slot">
                <Kbd>{i + 1}</Kbd>
                <span className="dot qc-slot-dot" style={{ background: label?.color ?? 'transparent' }} />
                <select
                  ref={i === 0 ? first : undefined}
                  className="select"
                  aria-label={`Etiqueta de la tecla ${i + 1}`}
                  value={id}
                  onChange={(e) => setSlots((s) => s.map((v, k) => (k === i ? e.target.value : v)))}
                  onKeyDown={(e) => {
                    if (e.key === 'Enter') {
                      e.preventDefault();
                      start();
                    }
                  }}
                >
                  <option value="">Sin usar</option>
                  {labels.map((l) => (
                    <option key={l.id} value={l.id}>
                      {l.name}
                    </option>
                  ))}
                </select>
              </div>
            );
          })}
        </div>
        {repeated && <p className="qc-warn">Hay una etiqueta repetida en dos teclas.</p>}
        {labels.length === 0 && !onCreateLabel && <p className="qc-warn">Este análisis no tiene etiquetas.</p>}
        {onCreateLabel && (
          <div className="field">
            <span className="field-label">Etiqueta nueva</span>
            <div className="qc-inline">
              <input
                className="input"
                aria-label="Etiqueta nueva"
                placeholder="Ej.: Muerta"
                value={newName}
                onChange={(e) => setNewName(e.target.value)}
                onKeyDown={(e) => {
                  if (e.key === 'Enter') {
                    e.preventDefault();
                    addLabel();
                  }
                }}
              />
              <button type="button" className="btn" disabled={!newName.trim() || freeSlot < 0} onClick={addLabel}>
                Agregar
              </button>
            </div>
            <span className="field-hint">Se crea como etiqueta del proyecto y ocupa la primera tecla libre.</span>
          </div>
        )}
        <div className="field">
          <span className="field-label">Tamaño de la marca</span>
          <div className="qc-inline">
            <input
              type="range"
              min={SLIDER_MIN}
              max={SLIDER_MAX}
              step={1}
              aria-label="Tamaño de la marca"
              value={Number.isFinite(size) ? Math.min(SLIDER_MAX, Math.max(SLIDER_MIN, size)) : SLIDER_MIN}
              onChange={(e) => setSizeText(e.target.value)}
            />
            <input
              type="number"
              className="input qc-size"
              min={MIN_MARK_SIZE}
              aria-label="Diámetro en píxeles"
              value={sizeText}
              onChange={(e) => setSizeText(e.target.value)}
            />
            <span className="muted">px</span>
          </div>
          <span className="field-hint">Diámetro de cada marca. Mientras contás se ajusta con [ y ].</span>
        </div>
      </div>
    </Modal>
  );
}
