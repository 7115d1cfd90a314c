// One-off questions to a document and their answers.

import { useState } from 'react';
import type { ProjectDocument } from '../../projects/types';
import { formatDateTime } from '../../ground/format';
import { Icon } from '../../ground/kit';
import { useAppStore } from '../../ground/store';
import { formatUsd } from '../../providers/prices';
import { documentCost, providerName, queryDocument, removeQuery } from '../reading';
import { AiErrorBanner, SectionCaption } from './bits';
import type { ItemSelection } from './itemSelection';
import { ItemCard } from './ItemCard';

export function QueryBox({ doc, selection, onGoToPage }: { doc: ProjectDocument; selection: ItemSelection; onGoToPage: (page: number) => void }) {
  const project = useAppStore((s) => s.project)!;
  const toast = useAppStore((s) => s.toast);
  const [question, setQuestion] = useState('');
  const [busy, setBusy] = useState(false);
  const [failure, setFailure] = useState<unknown>(null);

  const ask = async () => {
    if (!question.trim() || busy) return;
    setFailure(null);
    setBusy(true);
    try {
      const query = await queryDocument(doc, question);
      setQuestion('');
      const n = query.items.length;
      if (n === 0) toast('El documento no tiene esa información', 'info');
      else toast(n === 1 ? 'Se encontró 1 dato' : `Se encontraron ${n} datos`, 'ok');
    } catch (err) {
      setFailure(err);
    } finally {
      setBusy(false);
    }
  };

  return (
    <div className="doc-query">
      <SectionCaption>Extraer un dato puntual</SectionCaption>
      <div style={{ display: 'flex', gap: 8 }}>
        <input
          className="input"
          placeholder="Ej.: criterios para distinguir apoptosis de necrosis"
          value={question}
          disabled={busy}
          onChange={(e) => setQuestion(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === 'Enter') void ask();
          }}
        />
        <button
          type="button"
          className="btn"
          disabled={busy || !question.trim()}
          title="Una sola consulta al documento (no es un chat)"
          onClick={() => void ask()}
        >
          {busy ? <span className="spinner" /> : <Icon name="sparkle" />} Extraer
        </button>
      </div>
      {failure !== null && <AiErrorBanner error={failure} providerName={providerName(project)} onRetry={() => void ask()} />}
      {(doc.queries ?? []).map((q) => (
        <div key={q.id} className="doc-query-past">
          <div style={{ display: 'flex', gap: 8, alignItems: 'baseline' }}>
            <div style={{ flex: 1 }}>
              <div style={{ fontWeight: 500 }}>«{q.question}»</div>
              <div className="faint" style={{ fontSize: 11 }}>
                {formatDateTime(q.at)} · {formatUsd(documentCost(project, q.usage, q.model))}
              </div>
            </div>
            <button
              type="button"
              className="btn btn-ghost btn-sm btn-icon"
              title="Quitar"
              aria-label="Quitar"
              onClick={() => removeQuery(doc.id, q.id)}
            >
              <Icon name="close" />
            </button>
          </div>
          {q.items.length === 0 ? (
            <div className="muted" style={{ fontSize: 12 }}>
              No aparece en el documento.
            </div>
          ) : (
            q.items.map((item) => <ItemCard key={item.id} doc={doc} item={item} selection={selection} onGoToPage={onGoToPage} />)
          )}
        </div>
      ))}
    </div>
  );
}
