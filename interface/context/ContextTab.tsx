// The sixth view of a project: the team's notes, entries added to the logbook by hand,
// and CONTEXTO.md as the program writes it.

import { useMemo, useState } from 'react';
import { addNote, contextMarkdown } from '../projects/journal';
import { getContext } from '../projects/record';
import { IS_DESKTOP } from '../ground/channel';
import { useAppStore } from '../ground/store';
import { copyDocument, revealContextFile } from './contextActions';
import { ContextMarkdownView } from './ContextMarkdownView';

const INTRO =
  'Todo lo que hay que saber de este proyecto en un documento. Se actualiza solo al guardar (CONTEXTO.md en la carpeta del proyecto) y la IA lo tiene en cuenta al leer papers y proponer el prompt.';

function NotesPanel({ notes }: { notes: string }) {
  const updateProject = useAppStore((s) => s.updateProject);
  return (
    <div className="panel" style={{ padding: 14, display: 'flex', flexDirection: 'column', gap: 6 }}>
      <label className="field-label" htmlFor="ctx-notes">
        Notas del equipo
      </label>
      <div className="field-hint">
        Decisiones, criterios acordados y lo que alguien nuevo tendría que saber. Por ejemplo: «Las células en mitosis cuentan como Viva» o «El lote 3
        tiene menos aumento».
      </div>
      <textarea
        id="ctx-notes"
        className="textarea"
        style={{ minHeight: 160 }}
        placeholder="Escribí acá…"
        value={notes}
        onChange={(e) => {
          const text = e.target.value;
          updateProject((p) => ({ ...p, context: { ...getContext(p), notes: text } }));
        }}
      />
    </div>
  );
}

function LogbookPanel() {
  const [text, setText] = useState('');
  const author = useAppStore((s) => s.user?.name);
  const updateProject = useAppStore((s) => s.updateProject);
  const add = () => {
    if (!text.trim()) return;
    updateProject((p) => ({ ...p, context: addNote(getContext(p), text, author) }));
    setText('');
  };
  return (
    <div className="panel" style={{ padding: 14, display: 'flex', flexDirection: 'column', gap: 6 }}>
      <label className="field-label" htmlFor="ctx-entry">
        Anotar en la bitácora
      </label>
      <div className="field-hint">Algo que pasó en el laboratorio y explica los datos: un cambio de reactivo, un problema con el microscopio.</div>
      <div style={{ display: 'flex', gap: 8 }}>
        <input
          id="ctx-entry"
          className="input"
          placeholder="Ej.: Cambiamos el lote de azul tripán"
          value={text}
          onChange={(e) => setText(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === 'Enter') add();
          }}
        />
        <button type="button" className="btn btn-primary" disabled={!text.trim()} onClick={add}>
          Anotar
        </button>
      </div>
      <div className="field-hint">Los cambios del proyecto (etiquetas, prompt, análisis, correcciones) se anotan solos.</div>
    </div>
  );
}

export function ContextTab() {
  const project = useAppStore((s) => s.project);
  const markdown = useMemo(() => (project ? contextMarkdown(project) : ''), [project]);
  if (!project) return null;
  return (
    <div style={{ display: 'flex', flexDirection: 'column', gap: 14, flex: 1, minHeight: 0 }}>
      <div style={{ display: 'flex', alignItems: 'flex-start', gap: 16 }}>
        <div style={{ flex: 1 }}>
          <h1 style={{ fontSize: 20, margin: 0 }}>Contexto</h1>
          <div className="muted" style={{ fontSize: 13, marginTop: 4 }}>
            {INTRO}
          </div>
        </div>
        <button type="button" className="btn" onClick={() => void copyDocument(markdown)}>
          Copiar
        </button>
        {IS_DESKTOP && (
          <button type="button" className="btn" onClick={() => void revealContextFile()}>
            Mostrar archivo
          </button>
        )}
      </div>
      <div style={{ display: 'grid', gridTemplateColumns: 'minmax(300px, 400px) minmax(0, 1fr)', gap: 16, flex: 1, minHeight: 0 }}>
        <div style={{ display: 'flex', flexDirection: 'column', gap: 14, minHeight: 0 }}>
          <NotesPanel notes={getContext(project).notes} />
          <LogbookPanel />
        </div>
        <div className="panel scroll" style={{ padding: '4px 20px 16px', minHeight: 0 }} aria-label="CONTEXTO.md">
          <ContextMarkdownView text={markdown} />
        </div>
      </div>
    </div>
  );
}
