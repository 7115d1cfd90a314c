// The selected document's reading: its head, the read button, states and banners, the
// facts grouped by kind, and the questions.

import { useState } from 'react';
import type { ProjectDocument } from '../../projects/types';
import { modelDisplayName } from '../../providers/catalog';
import { formatUsd } from '../../providers/prices';
import { formatDateTime, formatInt, pluralize } from '../../ground/format';
import { Icon } from '../../ground/kit';
import { openExternalUrl } from '../../ground/openExternal';
import { useAppStore } from '../../ground/store';
import { shortCitation } from '../citations';
import { ITEM_KIND_LABELS, ITEM_KINDS } from '../itemKinds';
import { documentCost, providerName, readDocument } from '../reading';
import { AiErrorBanner, DocStatusBadge, SectionCaption } from './bits';
import type { ItemSelection } from './itemSelection';
import { ItemCard } from './ItemCard';
import { QueryBox } from './QueryBox';
import { ReadDocumentDialog } from './ReadDocumentDialog';
import { docDisplayStatus, doiUrl } from './screenModel';

function Head({ doc }: { doc: ProjectDocument }) {
  const ex = doc.extraction;
  const parts: string[] = [];
  if (ex?.authors?.length) parts.push(shortCitation(doc).replace(/ \d{4}$/, ''));
  if (ex?.year !== undefined) parts.push(String(ex.year));
  if (ex?.journal) parts.push(ex.journal);
  return (
    <div style={{ display: 'flex', gap: 8, alignItems: 'flex-start' }}>
      <div style={{ flex: 1, minWidth: 0 }}>
        <div style={{ fontWeight: 600 }}>{ex?.title?.trim() || doc.name}</div>
        {ex && (
          <div className="muted" style={{ fontSize: 12 }}>
            {parts.join(' · ')}
            {ex.doi && (
              <>
                {' · '}
                <button type="button" className="doc-link" onClick={() => void openExternalUrl(doiUrl(ex.doi!))}>
                  DOI
                </button>
              </>
            )}
          </div>
        )}
      </div>
      <DocStatusBadge doc={doc} />
    </div>
  );
}

export function DocumentPanel({
  doc,
  selection,
  onGoToPage,
}: {
  doc: ProjectDocument;
  selection: ItemSelection;
  onGoToPage: (page: number) => void;
}) {
  const project = useAppStore((s) => s.project)!;
  const toast = useAppStore((s) => s.toast);
  const readingSet = useAppStore((s) => s.readingDocs);
  const [dialog, setDialog] = useState(false);
  const [failure, setFailure] = useState<unknown>(null);
  const reading = doc.status === 'analyzing' && readingSet.has(doc.id);
  const status = docDisplayStatus(doc, readingSet);
  const ex = doc.extraction;
  const items = ex?.items ?? [];
  const allSelected = items.length > 0 && items.every((i) => selection.has(i.id));

  const start = () => {
    setDialog(false);
    setFailure(null);
    readDocument(doc).then(
      () => toast(`Listo: «${doc.name}» analizado`, 'ok'),
      (err: unknown) => setFailure(err),
    );
  };
  const shownFailure = failure ?? (doc.status === 'error' && !reading ? (doc.error ?? '') : null);

  return (
    <div className="doc-panel-body">
      <Head doc={doc} />
      <div style={{ display: 'flex', gap: 8, alignItems: 'center', flexWrap: 'wrap' }}>
        <button type="button" className={`btn${ex ? '' : ' btn-primary'}`} disabled={reading} onClick={() => setDialog(true)}>
          {reading ? <span className="spinner" /> : <Icon name={ex ? 'refresh' : 'sparkle'} />}
          {reading ? 'Leyendo…' : ex ? 'Reanalizar' : 'Analizar con IA'}
        </button>
        {ex && (
          <span
            className="faint"
            style={{ fontSize: 11 }}
            title={`${formatInt(ex.usage.inputTokens)} tokens de entrada · ${formatInt(ex.usage.outputTokens)} de salida`}
          >
            {modelDisplayName(ex.model)} · {formatDateTime(ex.at)} · {formatUsd(documentCost(project, ex.usage, ex.model))}
          </span>
        )}
      </div>
      {shownFailure !== null && <AiErrorBanner error={shownFailure} providerName={providerName(project)} onRetry={() => setDialog(true)} />}
      {status === 'stale' && <div className="banner warn">La lectura se interrumpió (se cerró la app). Volvé a analizar.</div>}
      {reading && (
        <div className="doc-reading">
          <span className="spinner" /> Leyendo el documento…
          <div className="muted" style={{ fontSize: 12 }}>
            {doc.pages !== undefined ? `${pluralize(doc.pages, 'página', 'páginas')}: ` : ''}puede tardar uno o dos minutos. Podés seguir trabajando
            en otra solapa.
          </div>
        </div>
      )}
      {!ex && !reading && shownFailure === null && (
        <div>
          <div style={{ fontWeight: 500 }}>Todavía no se analizó</div>
          <div className="muted" style={{ fontSize: 12 }}>
            La IA va a extraer: tipo de muestra, tinciones, adquisición, categorías de células con sus criterios, reglas de conteo, qué excluir y
            valores reportados. Cada dato con su página y cita.
          </div>
        </div>
      )}
      {ex && !reading && (
        <>
          {ex.summary && (
            <div>
              <SectionCaption>Resumen</SectionCaption>
              <div style={{ fontSize: 13 }}>{ex.summary}</div>
            </div>
          )}
          {items.length > 0 ? (
            <div className="muted" style={{ fontSize: 12 }}>
              {items.length} datos extraídos · marcá los que quieras usar en «Proponer prompt»{' '}
              <button
                type="button"
                className="doc-link"
                onClick={() =>
                  selection.setMany(
                    items.map((i) => i.id),
                    !allSelected,
                  )
                }
              >
                {allSelected ? 'Desmarcar todo' : 'Marcar todo'}
              </button>
            </div>
          ) : (
            <div className="muted" style={{ fontSize: 12 }}>
              El documento no tiene datos útiles para el conteo.
            </div>
          )}
          {ITEM_KINDS.map((kind) => {
            const group = items.filter((i) => i.kind === kind);
            if (group.length === 0) return null;
            return (
              <div key={kind} className="doc-group">
                <SectionCaption>
                  {ITEM_KIND_LABELS[kind]} {group.length}
                </SectionCaption>
                {group.map((item) => (
                  <ItemCard key={item.id} doc={doc} item={item} selection={selection} onGoToPage={onGoToPage} />
                ))}
              </div>
            );
          })}
        </>
      )}
      <QueryBox doc={doc} selection={selection} onGoToPage={onGoToPage} />
      {dialog && <ReadDocumentDialog doc={doc} onClose={() => setDialog(false)} onConfirm={start} />}
    </div>
  );
}
