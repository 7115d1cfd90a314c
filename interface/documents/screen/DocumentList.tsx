// The project's documents: one row each, a drop zone and the button that adds more.

import { useRef, useState } from 'react';
import type { ProjectDocument } from '../../projects/types';
import { ConfirmDialog, Icon } from '../../ground/kit';
import { shortCitation } from '../citations';
import type { DocumentSource } from '../documentFiles';
import { removeDocument } from '../documentFiles';
import { DocStatusBadge } from './bits';
import type { ItemSelection } from './itemSelection';
import { documentItems } from './screenModel';
import { usePdfDrop } from './usePdfDrop';

interface Props {
  docs: ProjectDocument[];
  shownId: string | undefined;
  adding: boolean;
  selection: ItemSelection;
  onSelect: (id: string) => void;
  onPick: () => void;
  onSources: (sources: DocumentSource[]) => void;
}

function Row({
  doc,
  shown,
  selection,
  onSelect,
  onRemove,
}: {
  doc: ProjectDocument;
  shown: boolean;
  selection: ItemSelection;
  onSelect: () => void;
  onRemove: () => void;
}) {
  const items = documentItems(doc);
  const marked = items.filter((i) => selection.has(i.id)).length;
  const sub = (doc.extraction ? shortCitation(doc) : doc.name) + (doc.pages !== undefined ? ` · ${doc.pages} p.` : '');
  return (
    <div className="doc-row-wrap">
      <button type="button" className={`doc-row${shown ? ' selected' : ''}`} aria-pressed={shown} title={doc.name} onClick={onSelect}>
        <Icon name="file" style={{ color: 'var(--muted)', flex: 'none', marginTop: 2 }} />
        <span style={{ minWidth: 0, flex: 1 }}>
          <span className="doc-row-title">{doc.extraction?.title?.trim() || doc.name}</span>
          <span className="muted ellipsis" style={{ display: 'block', fontSize: 11 }}>
            {sub}
          </span>
          <span style={{ display: 'flex', gap: 8, fontSize: 11, alignItems: 'center' }}>
            <DocStatusBadge doc={doc} />
            {items.length > 0 && (
              <span className="faint">
                {items.length} datos{marked > 0 ? ` · ${marked} marcados` : ''}
              </span>
            )}
          </span>
        </span>
      </button>
      <button
        type="button"
        className="btn btn-ghost btn-icon btn-sm doc-row-remove"
        title="Quitar documento"
        aria-label={`Quitar ${doc.name}`}
        onClick={onRemove}
      >
        <Icon name="trash" />
      </button>
    </div>
  );
}

export function DocumentList({ docs, shownId, adding, selection, onSelect, onPick, onSources }: Props) {
  const panel = useRef<HTMLDivElement>(null);
  const drop = usePdfDrop(panel, onSources);
  const [removing, setRemoving] = useState<ProjectDocument | null>(null);
  return (
    <div ref={panel} className={`panel doc-list${drop.over ? ' dropzone over' : ''}`} {...drop.handlers}>
      <div className="panel-head">
        <div className="panel-title">Documentos</div>
        <span className="faint num">{docs.length}</span>
      </div>
      <div className="scroll" style={{ flex: 1, minHeight: 0, padding: 6 }}>
        {docs.map((doc) => (
          <Row
            key={doc.id}
            doc={doc}
            shown={doc.id === shownId}
            selection={selection}
            onSelect={() => onSelect(doc.id)}
            onRemove={() => setRemoving(doc)}
          />
        ))}
        <button type="button" className="dropzone" style={{ marginTop: 6 }} disabled={adding} onClick={onPick}>
          <span style={{ display: 'flex', gap: 6, alignItems: 'center' }}>
            {adding ? <span className="spinner" /> : <Icon name="upload" />} Agregar PDF
          </span>
          <span className="faint" style={{ fontSize: 11 }}>
            o arrastrá archivos acá · ↑/↓ cambia
          </span>
        </button>
      </div>
      {removing && (
        <ConfirmDialog
          danger
          title="Quitar documento"
          body={`Se borra «${removing.extraction?.title?.trim() || removing.name}» del proyecto con sus datos extraídos. Lo que ya agregaste al prompt no cambia.`}
          confirmLabel="Quitar"
          onConfirm={() => void removeDocument(removing.id)}
          onClose={() => setRemoving(null)}
        />
      )}
    </div>
  );
}
