// The documents view: the list, the PDF itself and the panel of its reading.

import { useCallback, useMemo, useRef, useState } from 'react';
import { isTextEntryTarget } from '../../ground/keys';
import { errorText } from '../../ground/errors';
import { EmptyState, Icon } from '../../ground/kit';
import { useAppStore } from '../../ground/store';
import { useWindowKeys } from '../../ground/useWindowKeys';
import { addDocuments, pickDocumentSources, type DocumentSource } from '../documentFiles';
import { DocumentList } from './DocumentList';
import { DocumentPanel } from './DocumentPanel';
import { useItemSelection } from './itemSelection';
import { PdfViewer, type PageRequest } from './PdfViewer';
import { ProposalDialog } from './ProposalDialog';
import { listStep, selectedFacts } from './screenModel';
import { usePdfDrop } from './usePdfDrop';
import './documents.css';

export function DocumentsTab() {
  const project = useAppStore((s) => s.project);
  const toast = useAppStore((s) => s.toast);
  const documents = project?.documents;
  const docs = useMemo(() => documents ?? [], [documents]);
  const selection = useItemSelection(project?.id ?? '');
  const [selectedId, setSelectedId] = useState<string | undefined>(docs[0]?.id);
  const [page, setPage] = useState<PageRequest | undefined>();
  const [adding, setAdding] = useState(false);
  const [proposing, setProposing] = useState(false);
  const shown = docs.find((d) => d.id === selectedId) ?? docs[0];
  const facts = selectedFacts(docs, selection.selected);

  const show = useCallback((id: string) => {
    setSelectedId(id);
    setPage(undefined);
  }, []);

  const add = useCallback(
    async (sources: DocumentSource[]) => {
      if (sources.length === 0) return;
      setAdding(true);
      const before = new Set((useAppStore.getState().project?.documents ?? []).map((d) => d.id));
      try {
        const { added, errors } = await addDocuments(sources);
        if (added > 0) {
          toast(added === 1 ? 'Se agregó 1 documento' : `Se agregaron ${added} documentos`, 'ok');
          const first = (useAppStore.getState().project?.documents ?? []).find((d) => !before.has(d.id));
          if (first) show(first.id);
        }
        if (errors.length > 0) toast(`No se pudieron agregar: ${errors.join(' · ')}`, 'error');
      } finally {
        setAdding(false);
      }
    },
    [show, toast],
  );
  const pick = () => void pickDocumentSources().then(add, (err: unknown) => toast(errorText(err), 'error'));

  useWindowKeys((e) => {
    const step = listStep(e, isTextEntryTarget(e.target));
    if (step === 0 || !shown) return;
    e.preventDefault();
    const i = docs.findIndex((d) => d.id === shown.id);
    const next = docs[Math.min(docs.length - 1, Math.max(0, i + step))];
    if (next && next.id !== shown.id) show(next.id);
  });

  const emptyRef = useRef<HTMLDivElement>(null);
  const emptyDrop = usePdfDrop(emptyRef, (s) => void add(s));
  if (!project) return null;

  return (
    <div className="doc-tab">
      <div className="doc-head">
        <div style={{ flex: 1 }}>
          <h1>Documentos</h1>
          <div className="muted" style={{ fontSize: 13 }}>
            Papers y protocolos: la IA los lee y extrae criterios para el prompt. Cada dato trae la página y la cita para verificarlo.
          </div>
        </div>
        {docs.length > 0 && (
          <button
            type="button"
            className="btn btn-primary"
            disabled={facts.length === 0}
            title={facts.length === 0 ? 'Marcá datos de los documentos (casilla de cada dato) para armar la propuesta' : undefined}
            onClick={() => setProposing(true)}
          >
            <Icon name="sparkle" /> Proponer prompt desde la bibliografía{facts.length > 0 ? ` · ${facts.length}` : ''}
          </button>
        )}
      </div>
      {docs.length === 0 ? (
        <div ref={emptyRef} className={`panel doc-empty${emptyDrop.over ? ' dropzone over' : ''}`} {...emptyDrop.handlers}>
          <EmptyState
            icon="file"
            title="Agregá papers o protocolos"
            body="Subí los PDF que describen tu muestra, tinción y criterios de conteo. La IA los lee y te propone qué agregar al prompt y a las etiquetas, citando la página."
            action={
              <button type="button" className="btn btn-primary btn-lg" disabled={adding} onClick={pick}>
                {adding ? <span className="spinner" /> : <Icon name="upload" />} Agregar PDF
              </button>
            }
          />
        </div>
      ) : (
        <div className="doc-columns">
          <DocumentList
            docs={docs}
            shownId={shown?.id}
            adding={adding}
            selection={selection}
            onSelect={show}
            onPick={pick}
            onSources={(s) => void add(s)}
          />
          <div className="panel doc-viewer-panel">{shown && <PdfViewer projectId={project.id} doc={shown} page={page} />}</div>
          <div className="panel doc-panel scroll">
            {shown && (
              <DocumentPanel
                key={shown.id}
                doc={shown}
                selection={selection}
                onGoToPage={(n) => setPage((p) => ({ n, nonce: (p?.nonce ?? 0) + 1 }))}
              />
            )}
          </div>
        </div>
      )}
      {proposing && <ProposalDialog selected={facts} onClose={() => setProposing(false)} onDone={selection.clear} />}
    </div>
  );
}
