// Small pieces of the documents screen.

import type { ReactNode } from 'react';
import type { ProjectDocument } from '../../projects/types';
import { explainAiError, UNEXPLAINED_TITLE } from '../../providers/explainAiError';
import { Icon } from '../../ground/kit';
import { useAppStore } from '../../ground/store';
import { DOC_STATUS_STYLES, docDisplayStatus } from './screenModel';

export function SectionCaption({ children }: { children: ReactNode }) {
  return <div className="doc-caption">{children}</div>;
}

export function DocStatusBadge({ doc }: { doc: ProjectDocument }) {
  const reading = useAppStore((s) => s.readingDocs);
  const status = docDisplayStatus(doc, reading);
  const style = DOC_STATUS_STYLES[status];
  return (
    <span className="doc-badge" style={{ color: style.color }} title={doc.error}>
      {status === 'analyzing' ? (
        <span className="spinner" style={{ width: 9, height: 9 }} />
      ) : (
        <span className="dot" style={{ background: style.color }} />
      )}
      {style.text}
    </span>
  );
}

export function EstimateTile({ label, value }: { label: string; value: string }) {
  return (
    <div className="doc-tile">
      <div className="muted" style={{ fontSize: 11 }}>
        {label}
      </div>
      <div style={{ fontSize: 17, fontWeight: 600 }}>{value}</div>
    </div>
  );
}

/** The explanation's title in the documents' words: the generic one speaks of a prompt test. */
export function documentErrorTitle(title: string): string {
  return title === UNEXPLAINED_TITLE ? 'No se pudo leer el documento' : title;
}

export function AiErrorBanner({ error, providerName, onRetry }: { error: unknown; providerName: string; onRetry: () => void }) {
  const go = useAppStore((s) => s.go);
  const e = explainAiError(error, providerName);
  return (
    <div className="banner danger" role="alert" style={{ alignItems: 'flex-start' }}>
      <Icon name="error" style={{ color: 'var(--danger)', flex: 'none', marginTop: 2 }} />
      <div style={{ flex: 1 }}>
        <b>{documentErrorTitle(e.title)}</b>
        <div className="muted">{e.body}</div>
      </div>
      {e.settings ? (
        <button type="button" className="btn btn-sm" onClick={() => go({ kind: 'settings', from: 'project' })}>
          Configurar
        </button>
      ) : (
        <button type="button" className="btn btn-sm" onClick={onRetry}>
          Reintentar
        </button>
      )}
    </div>
  );
}
