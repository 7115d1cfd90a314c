// The prompt step: what the AI is told, its saved versions, the labels and examples it is
// shown, the detection mode, and a test on one image before spending on a whole batch.

import { useState } from 'react';
import type { Project } from '../../projects/types';
import { useAppStore } from '../../ground/store';
import { DetectionModePanel } from '../dialogs/DetectionModePanel';
import { PromptLabelsPanel, PromptPreviewPanel, PromptSourcesPanel } from './PromptInfoPanels';
import { baseVersion, setPromptField, type PromptField } from './promptModel';
import { PromptTestPanel } from './PromptTestPanel';
import { PromptVersionsPanel } from './PromptVersionsPanel';
import type { TestOutcome } from './runPromptTest';
import './prompt.css';

const ABOUT_PLACEHOLDER =
  'Ej.: Cultivo de células HeLa a las 24 h, tinción con Hoechst (núcleos, azul) y ioduro de propidio (muertas, rojo). Objetivo 20×. Queremos contar células vivas, muertas y en mitosis por campo.';
const RULES_PLACEHOLDER = [
  'Ej.:',
  '- «Muerta»: núcleo con señal roja intensa o membrana rota.',
  '- «En mitosis»: cromatina condensada o dos núcleos en división.',
  '- Ignorar células cortadas por el borde de la imagen.',
  '- Si dos células se superponen, contar cada una si se distinguen ambos núcleos.',
  '- Ignorar restos, burbujas y otros artefactos.',
].join('\n');

function PromptField({
  project,
  field,
  label,
  rows,
  placeholder,
  hint,
}: {
  project: Project;
  field: PromptField;
  label: string;
  rows: number;
  placeholder: string;
  hint: string;
}) {
  const id = `prompt-${field}`;
  return (
    <div className="field">
      <label className="field-label" htmlFor={id}>
        {label}
      </label>
      <textarea
        id={id}
        className="textarea pt-text"
        rows={rows}
        placeholder={placeholder}
        value={project.prompt[field]}
        onChange={(e) => {
          const text = e.target.value;
          useAppStore.getState().updateProject((p) => setPromptField(p, field, text));
        }}
      />
      <span className="field-hint">{hint}</span>
    </div>
  );
}

export function PromptTab() {
  const project = useAppStore((s) => s.project)!;
  const [results, setResults] = useState<ReadonlyMap<string, TestOutcome>>(new Map());
  const base = baseVersion(project);
  return (
    <div className="pt-tab">
      <div className="pt-head">
        <div>
          <h1>Prompt</h1>
          <p className="muted">
            Contale a la IA qué está mirando y cómo decidir cada etiqueta. Esto, junto con los ejemplos marcados, es lo que recibe en cada análisis.
          </p>
        </div>
        <span className="pt-version" data-base-version>
          <span className="dot" style={{ background: base ? 'var(--ok)' : 'var(--faint)' }} />
          {base ? `Versión «${base.name}»` : 'Sin versión guardada'}
        </span>
      </div>
      <div className="pt-columns">
        <div className="pt-column">
          <section className="panel pt-panel">
            <PromptField
              project={project}
              field="about"
              label="De qué se trata"
              rows={5}
              placeholder={ABOUT_PLACEHOLDER}
              hint="Tipo de muestra, tinción, aumento y objetivo del conteo."
            />
            <PromptField
              project={project}
              field="rules"
              label="Lógica y reglas"
              rows={7}
              placeholder={RULES_PLACEHOLDER}
              hint="Criterio para decidir cada etiqueta y qué ignorar (cortadas por el borde, superpuestas, artefactos)."
            />
          </section>
          <PromptVersionsPanel project={project} />
          <PromptSourcesPanel project={project} />
          <PromptLabelsPanel project={project} />
          <PromptPreviewPanel project={project} />
        </div>
        <div className="pt-column">
          <DetectionModePanel />
          <PromptTestPanel project={project} results={results} onResult={(id, outcome) => setResults((r) => new Map(r).set(id, outcome))} />
        </div>
      </div>
    </div>
  );
}
