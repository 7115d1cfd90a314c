// The prompt tab's reading panels: the documents behind the prompt, the labels with their
// examples, and the final prompt as the model reads it.

import { useMemo, useState } from 'react';
import { exampleCountsByLabel, promptPreviewText } from '../../detection';
import { shortCitation } from '../../documents/citations';
import { documentsAppliedToPrompt } from '../../documents/promptEdits';
import type { Project } from '../../projects/types';
import { formatInt, pluralize } from '../../ground/format';
import { Icon } from '../../ground/kit/Icon';
import { useAppStore } from '../../ground/store';

const FEW_EXAMPLES = 5;

export function PromptSourcesPanel({ project }: { project: Project }) {
  const documents = project.documents ?? [];
  if (documents.length === 0) return null;
  const applied = documentsAppliedToPrompt(project);
  return (
    <section className="panel pt-panel" aria-label="Fuentes">
      <div className="pt-panel-head">
        <span className="panel-title">Fuentes</span>
        <button type="button" className="btn btn-ghost btn-sm" onClick={() => useAppStore.getState().go({ kind: 'project', tab: 'documents' })}>
          Ver documentos
        </button>
      </div>
      {applied.length === 0 ? (
        <p className="faint pt-note">
          {documents.length === 1
            ? 'Hay 1 documento cargado, pero todavía no se agregó nada de la bibliografía al prompt.'
            : `Hay ${formatInt(documents.length)} documentos cargados, pero todavía no se agregó nada de la bibliografía al prompt.`}
        </p>
      ) : (
        <ul className="pt-list">
          {applied.map((d) => (
            <li key={d.id}>
              <b>{shortCitation(d)}</b>
              {d.extraction?.title && <span className="muted"> · {d.extraction.title}</span>}
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}

export function PromptLabelsPanel({ project }: { project: Project }) {
  const counts = exampleCountsByLabel(project);
  return (
    <section className="panel pt-panel" aria-label="Etiquetas del entrenamiento">
      <div className="pt-panel-head">
        <span className="panel-title">Etiquetas del entrenamiento</span>
        <button type="button" className="btn btn-ghost btn-sm" onClick={() => useAppStore.getState().go({ kind: 'project', tab: 'training' })}>
          Editar en Entrenamiento
        </button>
      </div>
      {project.labels.length === 0 ? (
        <p className="faint pt-note">No hay etiquetas. Crealas marcando células en Entrenamiento: la IA solo puede usar etiquetas que existan ahí.</p>
      ) : (
        <ul className="pt-list">
          {project.labels.map((l, i) => {
            const n = counts[i] ?? 0;
            const description = l.description.trim();
            return (
              <li key={l.id} className="pt-label">
                <span className="dot" style={{ background: l.color, width: 9, height: 9 }} />
                <b>{l.name}</b>
                <span className={description ? 'muted ellipsis' : 'faint ellipsis'} style={{ flex: 1 }}>
                  {description || 'Sin descripción: conviene agregar una para guiar a la IA'}
                </span>
                <span
                  className="num"
                  style={n < FEW_EXAMPLES ? { color: 'var(--warn)' } : undefined}
                  title={n < FEW_EXAMPLES ? 'Recomendado: al menos 5 ejemplos' : undefined}
                >
                  {n < FEW_EXAMPLES && <Icon name="warning" size={11} />} {pluralize(n, 'ejemplo', 'ejemplos')}
                  {n < FEW_EXAMPLES && ' · pocos'}
                </span>
              </li>
            );
          })}
        </ul>
      )}
    </section>
  );
}

export function PromptPreviewPanel({ project }: { project: Project }) {
  const [open, setOpen] = useState(false);
  const text = useMemo(() => promptPreviewText(project.prompt.about, project.prompt.rules, project.labels, exampleCountsByLabel(project)), [project]);
  return (
    <section className="panel pt-panel" aria-label="Vista previa del prompt final">
      <button type="button" className="pt-disclosure" aria-expanded={open} onClick={() => setOpen((o) => !o)}>
        <Icon name={open ? 'chevronDown' : 'chevronRight'} size={14} />
        <span className="panel-title">Vista previa del prompt final</span>
        <span className="faint num" data-preview-length>
          {formatInt(text.length)} caracteres
        </span>
      </button>
      {open && <pre className="pt-preview">{text}</pre>}
    </section>
  );
}
