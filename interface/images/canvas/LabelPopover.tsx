// Asks for the label of a freshly drawn shape: a chip per label with its key, a name
// field that filters or creates, and an optional comment where the host keeps one.

import { useEffect, useRef, useState, type CSSProperties } from 'react';
import { LabelChip } from '../../ground/kit/LabelChip';
import { isTextEntryTarget } from '../../ground/keys';
import { POPOVER_KEYS, popoverChips, popoverEnter, popoverHint, type PopoverLabel } from './labelPopoverModel';

export interface LabelPopoverProps {
  labels: readonly PopoverLabel[];
  activeId: string | null;
  onPick: (labelId: string, note?: string) => void;
  onCreate: (name: string, note?: string) => void;
  onCancel: () => void;
  style?: CSSProperties;
  /** Offer the comment field (default); a host whose shapes keep no comment turns it off. */
  withNote?: boolean;
}

export function LabelPopover({ labels, activeId, onPick, onCreate, onCancel, style, withNote = true }: LabelPopoverProps) {
  const [name, setName] = useState('');
  const [note, setNote] = useState('');
  const [noteOpen, setNoteOpen] = useState(false);
  const nameRef = useRef<HTMLInputElement>(null);
  const { chips, highlightedId } = popoverChips(labels, name, activeId);
  const trimmedNote = () => note.trim() || undefined;

  const latest = useRef({ labels, activeId, name, onPick, onCreate, onCancel, trimmedNote });
  latest.current = { labels, activeId, name, onPick, onCreate, onCancel, trimmedNote };

  useEffect(() => {
    // Captured on the window before the canvas and the host: keys it handles are its own.
    const onKey = (e: KeyboardEvent) => {
      if (e.ctrlKey || e.metaKey || e.altKey) return;
      const l = latest.current;
      const take = () => {
        e.preventDefault();
        e.stopImmediatePropagation();
      };
      if (e.key === 'Escape') {
        take();
        l.onCancel();
        return;
      }
      if (e.key === 'Enter') {
        take();
        const action = popoverEnter(l.labels, l.name, l.activeId);
        if (action.kind === 'pick') l.onPick(action.id, l.trimmedNote());
        else if (action.kind === 'create') l.onCreate(action.name, l.trimmedNote());
        else nameRef.current?.focus();
        return;
      }
      if (isTextEntryTarget(e.target)) return;
      if (/^[1-9]$/.test(e.key)) {
        take();
        const label = l.labels[Number(e.key) - 1];
        if (label && Number(e.key) <= POPOVER_KEYS) l.onPick(label.id, l.trimmedNote());
        return;
      }
      if (e.key.length === 1 && /\p{L}/u.test(e.key)) {
        // The letter itself lands in the field that now has the focus.
        e.stopImmediatePropagation();
        nameRef.current?.focus();
      }
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, []);

  return (
    <div role="dialog" aria-label="Etiquetar forma" className="ic-popover" style={{ width: 244, ...style }}>
      {chips.length > 0 && (
        <div className="ic-popover-chips">
          {chips.map(({ label, key }) => (
            <LabelChip
              key={label.id}
              label={label}
              size="sm"
              shortcut={key <= POPOVER_KEYS ? key : undefined}
              active={label.id === highlightedId}
              onClick={() => onPick(label.id, trimmedNote())}
            />
          ))}
        </div>
      )}
      <input
        ref={nameRef}
        className="input"
        aria-label="Nombre de la etiqueta"
        placeholder={labels.length > 0 ? 'Nueva etiqueta…' : 'Nombre de la etiqueta (p. ej. Viva)'}
        autoFocus={labels.length === 0}
        value={name}
        onChange={(e) => setName(e.target.value)}
      />
      {!withNote ? null : noteOpen ? (
        <input
          className="input"
          aria-label="Comentario (opcional)"
          placeholder="Comentario (opcional)"
          autoFocus
          value={note}
          onChange={(e) => setNote(e.target.value)}
        />
      ) : (
        <button
          type="button"
          className="btn btn-ghost btn-sm"
          style={{ alignSelf: 'flex-start' }}
          title="Agregar un comentario a esta marca"
          onClick={() => setNoteOpen(true)}
        >
          + Comentario
        </button>
      )}
      <div className="ic-popover-hint">{popoverHint(labels, name)}</div>
    </div>
  );
}
