// One proposed text beside the current one.

import type { ReactNode } from 'react';

function ProposalText({ caption, text, proposed }: { caption: string; text: string; proposed?: boolean }) {
  return (
    <div className={`doc-proposal-text${proposed ? ' proposed' : ''}`}>
      <div className="faint" style={{ fontSize: 11 }}>
        {caption}
      </div>
      <div style={{ whiteSpace: 'pre-wrap' }} className={text.trim() ? undefined : 'faint'}>
        {text.trim() ? text : '(vacío)'}
      </div>
    </div>
  );
}

export function ProposalField({
  title,
  current,
  proposed,
  applied,
  onApply,
  onCopy,
}: {
  title: ReactNode;
  current: string;
  proposed: string;
  applied: boolean;
  onApply: () => void;
  onCopy: () => void;
}) {
  if (!proposed.trim()) return null;
  const same = current.trim() === proposed.trim();
  return (
    <div>
      <div style={{ display: 'flex', alignItems: 'center', gap: 8, marginBottom: 6 }}>
        <div style={{ fontWeight: 600, flex: 1, display: 'flex', alignItems: 'center', gap: 6 }}>{title}</div>
        <button type="button" className="btn btn-ghost btn-sm" title="Copiar la propuesta" onClick={onCopy}>
          Copiar
        </button>
        <button type="button" className="btn btn-sm btn-primary" disabled={applied || same} onClick={onApply}>
          {applied ? 'Aplicado' : same ? 'Igual al actual' : 'Aplicar'}
        </button>
      </div>
      <div style={{ display: 'grid', gridTemplateColumns: '1fr 1fr', gap: 10 }}>
        <ProposalText caption="Actual" text={current} />
        <ProposalText caption="Propuesta" text={proposed} proposed />
      </div>
    </div>
  );
}
