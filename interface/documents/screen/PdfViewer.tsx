// The stored PDF of the shown document, opened at the page a fact asks for.

import { useEffect, useState } from 'react';
import type { ProjectDocument } from '../../projects/types';
import { errorText } from '../../ground/errors';
import { EmptyState } from '../../ground/kit';
import { documentBlob, documentUrl, revokeDocumentUrl } from '../documentFiles';
import { pdfDisplay } from './pdfDisplay';
import { PdfPages } from './PdfPages';
import { formatFileSize } from './screenModel';

export interface PageRequest {
  n: number;
  nonce: number;
}

export function PdfViewer({ projectId, doc, page }: { projectId: string; doc: ProjectDocument; page?: PageRequest }) {
  const [shown, setShown] = useState<{ url: string; blob: Blob } | null>(null);
  const [error, setError] = useState<string | null>(null);
  const display = pdfDisplay();

  useEffect(() => {
    let live = true;
    setShown(null);
    setError(null);
    Promise.all([documentUrl(projectId, doc.id), documentBlob(projectId, doc.id)]).then(
      ([url, blob]) => live && setShown({ url, blob }),
      (err: unknown) => live && setError(errorText(err)),
    );
    // Up to 30 MB each: an address lives only while its viewer shows it.
    return () => {
      live = false;
      revokeDocumentUrl(projectId, doc.id);
    };
  }, [projectId, doc.id]);

  if (error !== null) return <EmptyState icon="error" title="No se pudo abrir el PDF" body={error} />;
  if (!shown)
    return (
      <div className="doc-wait">
        <span className="spinner" />
      </div>
    );
  const title = `Documento ${doc.name}`;
  return (
    <div className="doc-viewer">
      <div className="muted doc-viewer-head">
        <span className="ellipsis">{doc.name}</span>
        {page && <span>Página {page.n}</span>}
        <span className="faint">{formatFileSize(doc.sizeBytes)}</span>
      </div>
      {display === 'frame' ? (
        <iframe key={page?.nonce ?? 0} title={title} className="doc-frame" src={page ? `${shown.url}#page=${page.n}` : shown.url} />
      ) : (
        <PdfPages blob={shown.blob} page={page} title={title} />
      )}
      <div className="faint" style={{ fontSize: 11 }}>
        Tocá «p. N» en un dato para ir a esa página del PDF
      </div>
    </div>
  );
}
