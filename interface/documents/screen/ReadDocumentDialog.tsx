// Confirms a reading with its estimate, the data-policy notice and what blocks it.

import type { ProjectDocument } from '../../projects/types';
import { formatInt } from '../../ground/format';
import { DialogFooter, Icon, Modal } from '../../ground/kit';
import { useAppStore } from '../../ground/store';
import { formatUsd } from '../../providers/prices';
import { estimateDocumentRead, providerName } from '../reading';
import { EstimateTile } from './bits';

const ADVICE =
  ' Podés cargarla en Configuración o cambiar el proveedor del proyecto con el selector de modelo de arriba a la derecha (por ejemplo, a ChatGPT).';

export function ReadDocumentDialog({ doc, onClose, onConfirm }: { doc: ProjectDocument; onClose: () => void; onConfirm: () => void }) {
  const project = useAppStore((s) => s.project)!;
  const online = useAppStore((s) => s.online);
  const key = useAppStore((s) => s.keyStatus[project.provider]);
  const name = providerName(project);
  const estimate = estimateDocumentRead(project, doc);
  let blocked = '';
  if (!online) blocked = 'Sin conexión a internet.';
  else if (key === 'missing') blocked = `Falta la clave de API de ${name}.${ADVICE}`;
  else if (key === 'invalid') blocked = `La clave de API de ${name} no es válida.${ADVICE}`;
  const footer = (
    <DialogFooter
      onCancel={onClose}
      onConfirm={onConfirm}
      autoFocus="confirm"
      disabled={!!blocked}
      confirmLabel={
        <>
          <Icon name="sparkle" /> Analizar
        </>
      }
    />
  );
  return (
    <Modal title={doc.extraction ? 'Volver a analizar el documento' : 'Analizar el documento'} width={460} onClose={onClose} footer={footer}>
      <div style={{ display: 'grid', gridTemplateColumns: 'repeat(3, 1fr)', gap: 8 }}>
        <EstimateTile label="Páginas" value={doc.pages !== undefined ? formatInt(doc.pages) : '?'} />
        <EstimateTile label="Tokens de entrada" value={`≈ ${formatInt(estimate.inputTokens)}`} />
        <EstimateTile label="Costo estimado" value={estimate.usd === null ? '–' : `≈ ${formatUsd(estimate.usd)}`} />
      </div>
      <div className="muted" style={{ fontSize: 12, margin: '10px 0' }}>
        Estimación aproximada{estimate.pagesKnown ? '' : ' (no se pudo contar las páginas: se calcula por el tamaño)'}. Proveedor: {name} ·{' '}
        {project.model}.{estimate.usd === null && ' Precio del modelo desconocido: cargalo en Configuración.'}
      </div>
      <div style={{ display: 'flex', flexDirection: 'column', gap: 8 }}>
        {doc.extraction && (
          <div className="banner warn">
            Reemplaza los datos extraídos antes. Las extracciones puntuales y lo que ya agregaste al prompt se conservan.
          </div>
        )}
        <div className="banner info">
          El PDF completo se envía a {name} para leerlo. No subas documentos confidenciales si la política de datos del proveedor no lo permite.
        </div>
        {blocked && (
          <div className="banner danger" role="alert">
            {blocked}
          </div>
        )}
      </div>
    </Modal>
  );
}
