// A whole proposal of prompt texts and label descriptions from the selected facts,
// compared with the current texts and applied field by field.

import { useCallback, useEffect, useRef, useState } from 'react';
import { explainAiError } from '../../providers/explainAiError';
import { formatUsd } from '../../providers/prices';
import { ColorDot, Icon, Modal } from '../../ground/kit';
import { useAppStore } from '../../ground/store';
import { findLabelByName } from '../labelNames';
import { applyProposalField, createLabel, savePromptBackup, setLabelDescriptionByName } from '../promptEdits';
import { documentCost, proposePrompt, providerName, type Proposal } from '../reading';
import { documentErrorTitle } from './bits';
import { ProposalField } from './ProposalField';
import type { SelectedFact } from './screenModel';

export function ProposalDialog({ selected, onClose, onDone }: { selected: SelectedFact[]; onClose: () => void; onDone: () => void }) {
  const project = useAppStore((s) => s.project)!;
  const toast = useAppStore((s) => s.toast);
  const [proposal, setProposal] = useState<Proposal | null>(null);
  const [failure, setFailure] = useState<unknown>(null);
  const [busy, setBusy] = useState(false);
  const [applied, setApplied] = useState<Set<string>>(new Set());
  const backedUp = useRef(false);
  const name = providerName(project);

  const ask = useCallback(async () => {
    setBusy(true);
    setFailure(null);
    try {
      setProposal(await proposePrompt(selected));
    } catch (err) {
      setFailure(err);
    } finally {
      setBusy(false);
    }
  }, [selected]);
  const asked = useRef(false);
  useEffect(() => {
    if (asked.current) return;
    asked.current = true;
    void ask();
  }, [ask]);

  const mark = (key: string) => setApplied((prev) => new Set(prev).add(key));
  const applyPrompt = (field: 'about' | 'rules', text: string) => {
    if (!backedUp.current) {
      backedUp.current = true;
      const version = savePromptBackup();
      if (version) toast(`Se guardó la versión «${version}»`, 'info');
    }
    applyProposalField(field, text);
    mark(field);
  };
  const copy = async (text: string) => {
    try {
      await navigator.clipboard.writeText(text);
      toast('Copiado', 'ok');
    } catch {
      toast('No se pudo copiar', 'error');
    }
  };
  const close = () => {
    if (applied.size > 0) onDone();
    onClose();
  };
  const docs = new Set(selected.map((s) => s.doc.id)).size;
  const explained = failure !== null ? explainAiError(failure, name) : null;

  const footer = (
    <>
      <span className="muted" style={{ fontSize: 12, marginRight: 'auto' }}>
        {selected.length} datos de {docs} {docs === 1 ? 'documento' : 'documentos'} · {name}
        {proposal && ` · ${formatUsd(documentCost(project, proposal.usage, proposal.model))}`}
      </span>
      <button type="button" className="btn" disabled={busy} onClick={() => void ask()}>
        Generar otra
      </button>
      <button type="button" className="btn btn-primary" onClick={close}>
        Listo
      </button>
    </>
  );
  return (
    <Modal title="Proponer prompt desde la bibliografía" width={980} onClose={close} footer={footer}>
      {busy && (
        <div className="doc-reading">
          <span className="spinner" /> Redactando la propuesta con las fuentes citadas…
        </div>
      )}
      {explained && (
        <div className="banner danger" role="alert">
          <span>
            <b>{documentErrorTitle(explained.title)}.</b> {explained.body}
          </span>
        </div>
      )}
      {proposal && !busy && (
        <div style={{ display: 'flex', flexDirection: 'column', gap: 14 }}>
          <div className="muted" style={{ fontSize: 12 }}>
            Compará con el texto actual. «Aplicar» reemplaza el campo; antes se guarda la versión actual del prompt para poder volver.
          </div>
          <ProposalField
            title="De qué se trata"
            current={project.prompt.about}
            proposed={proposal.about}
            applied={applied.has('about')}
            onApply={() => applyPrompt('about', proposal.about)}
            onCopy={() => void copy(proposal.about)}
          />
          <ProposalField
            title="Lógica y reglas"
            current={project.prompt.rules}
            proposed={proposal.rules}
            applied={applied.has('rules')}
            onApply={() => applyPrompt('rules', proposal.rules)}
            onCopy={() => void copy(proposal.rules)}
          />
          {proposal.labels.map((l) => {
            const label = findLabelByName(project.labels, l.name);
            if (!label) return null;
            return (
              <ProposalField
                key={label.id}
                title={
                  <>
                    <ColorDot color={label.color} size={8} round /> Descripción de «{label.name}»
                  </>
                }
                current={label.description}
                proposed={l.description}
                applied={applied.has(`label:${label.id}`)}
                onApply={() => {
                  setLabelDescriptionByName(l.name, l.description);
                  mark(`label:${label.id}`);
                }}
                onCopy={() => void copy(l.description)}
              />
            );
          })}
          {proposal.newLabels.length > 0 && (
            <div>
              <div className="doc-caption">Etiquetas que describe la bibliografía y el proyecto no tiene</div>
              {proposal.newLabels.map((l) => {
                const exists = !!findLabelByName(project.labels, l.name);
                return (
                  <div key={l.name} className="doc-newlabel">
                    <div style={{ flex: 1 }}>
                      <b>{l.name}</b>
                      <div className="muted" style={{ fontSize: 12 }}>
                        {l.description}
                      </div>
                    </div>
                    <button
                      type="button"
                      className="btn btn-sm"
                      disabled={exists}
                      onClick={() => {
                        createLabel(l.name, l.description);
                        mark(`new:${l.name}`);
                        toast(`Se creó la etiqueta «${l.name}». Marcá ejemplos en Entrenamiento.`, 'ok');
                      }}
                    >
                      <Icon name={exists ? 'check' : 'plus'} /> {exists ? 'Creada' : 'Crear etiqueta'}
                    </button>
                  </div>
                );
              })}
            </div>
          )}
        </div>
      )}
    </Modal>
  );
}
