// One extracted fact: its selection, its evidence pages and quotes, and where it can be added.

import { useState, type ReactNode } from 'react';
import type { ExtractedItem, ProjectDocument } from '../../projects/types';
import { Icon, LabelChip } from '../../ground/kit';
import { useAppStore } from '../../ground/store';
import { citationWithPages } from '../citations';
import { ABOUT_ITEM_KINDS, RULES_ITEM_KINDS } from '../itemKinds';
import { findLabelByName } from '../labelNames';
import { addLabelFromDocument, applyItemToPrompt, type PromptField } from '../promptEdits';
import type { ItemSelection } from './itemSelection';

export function AddToTargetButton({ done, onClick, children, title }: { done: boolean; onClick: () => void; children: ReactNode; title?: string }) {
  const tip = title ?? (done ? 'Ya se agregó; volver a agregar lo suma de nuevo' : 'Agregar con la cita de la fuente');
  return (
    <button type="button" className="btn btn-ghost btn-sm" title={tip} onClick={onClick}>
      <Icon name={done ? 'check' : 'plus'} style={{ color: done ? 'var(--ok)' : 'var(--accent)' }} /> {children}
    </button>
  );
}

const FIELD_NAMES: Record<PromptField, string> = { about: 'De qué se trata', rules: 'Lógica y reglas' };

function Actions({ doc, item }: { doc: ProjectDocument; item: ExtractedItem }) {
  const labels = useAppStore((s) => s.project?.labels ?? []);
  const toast = useAppStore((s) => s.toast);
  const applied = item.appliedTo ?? [];
  const withUndo = (text: string, undo: () => void) => toast(text, 'ok', { label: 'Deshacer', run: undo });
  const field: PromptField | null = ABOUT_ITEM_KINDS.includes(item.kind) ? 'about' : RULES_ITEM_KINDS.includes(item.kind) ? 'rules' : null;
  const label = item.kind === 'label' && item.labelName ? findLabelByName(labels, item.labelName) : undefined;
  const copy = async () => {
    try {
      await navigator.clipboard.writeText(`${item.text} ${citationWithPages(doc, item)}`);
      toast('Copiado con la fuente', 'ok');
    } catch {
      toast('No se pudo copiar', 'error');
    }
  };
  return (
    <div className="doc-actions">
      {field && (
        <AddToTargetButton
          done={applied.includes(field)}
          onClick={() => withUndo(`Agregado a «${FIELD_NAMES[field]}»`, applyItemToPrompt(doc, item, field))}
        >
          {FIELD_NAMES[field]}
        </AddToTargetButton>
      )}
      {item.kind === 'label' &&
        item.labelName &&
        (label ? (
          <AddToTargetButton
            done={applied.includes(`label:${label.id}`)}
            title={`Reemplaza la descripción de «${label.name}»`}
            onClick={() => withUndo(`Descripción de «${label.name}» actualizada`, addLabelFromDocument(doc, item, label.name))}
          >
            Descripción de «{label.name}»
          </AddToTargetButton>
        ) : (
          <AddToTargetButton
            done={false}
            title={`Crea la etiqueta «${item.labelName}» con esta descripción`}
            onClick={() => withUndo(`Se creó la etiqueta «${item.labelName}»`, addLabelFromDocument(doc, item, item.labelName!))}
          >
            Crear «{item.labelName}»
          </AddToTargetButton>
        ))}
      <button
        type="button"
        className="btn btn-ghost btn-sm btn-icon"
        title="Copiar con la fuente"
        aria-label="Copiar con la fuente"
        onClick={() => void copy()}
      >
        <Icon name="copy" />
      </button>
    </div>
  );
}

export function ItemCard({
  doc,
  item,
  selection,
  onGoToPage,
}: {
  doc: ProjectDocument;
  item: ExtractedItem;
  selection: ItemSelection;
  onGoToPage: (page: number) => void;
}) {
  const [quotes, setQuotes] = useState(false);
  const labels = useAppStore((s) => s.project?.labels ?? []);
  const selected = selection.has(item.id);
  const chipColor = item.labelName ? (findLabelByName(labels, item.labelName)?.color ?? 'var(--faint)') : '';
  const withQuote = item.evidence.filter((e) => e.quote);
  return (
    <div className={`doc-item${selected ? ' selected' : ''}`} data-item={item.id}>
      <div style={{ display: 'flex', gap: 8, alignItems: 'flex-start' }}>
        <input
          type="checkbox"
          aria-label={`Marcar «${item.title}»`}
          checked={selected}
          onChange={(e) => selection.toggle(item.id, e.target.checked)}
        />
        <div style={{ flex: 1, minWidth: 0 }}>
          <div style={{ fontWeight: 500, display: 'flex', gap: 6, alignItems: 'center', flexWrap: 'wrap' }}>
            {item.title}
            {item.labelName && <LabelChip size="sm" label={{ name: item.labelName, color: chipColor }} />}
          </div>
          <div className="doc-item-text">{item.text}</div>
        </div>
      </div>
      <div className="doc-evidence">
        {item.evidence
          .filter((e) => e.page !== undefined)
          .map((e, i) => (
            <button
              key={i}
              type="button"
              className="btn btn-sm doc-page"
              title={e.quote ? `«${e.quote}»` : undefined}
              onClick={() => onGoToPage(e.page!)}
            >
              p. {e.page}
            </button>
          ))}
        {withQuote.length > 0 && (
          <button type="button" className="doc-link" onClick={() => setQuotes(!quotes)}>
            {quotes ? 'Ocultar cita' : 'Ver cita'}
          </button>
        )}
        {item.evidence.length === 0 && (
          <span style={{ color: 'var(--warn)' }}>
            <Icon name="warning" size={12} /> Sin evidencia: verificalo
          </span>
        )}
      </div>
      {quotes &&
        withQuote.map((e, i) => (
          <div key={i} className="doc-quote">
            «{e.quote}»{e.page !== undefined ? ` (p. ${e.page})` : ''}
          </div>
        ))}
      <Actions doc={doc} item={item} />
    </div>
  );
}
