import { useState } from 'react';
import { tilesFor } from '../../detection';
import type { Project } from '../../projects/types';
import { getProvider } from '../../providers/catalog';
import { explainAiError, type AiErrorExplanation } from '../../providers/explainAiError';
import { formatUsd } from '../../providers/prices';
import { formatDuration, formatInt, pluralize } from '../../ground/format';
import { MOD_KEY_LABEL } from '../../ground/keys';
import { EmptyState } from '../../ground/kit/EmptyState';
import { Kbd } from '../../ground/kit/Kbd';
import { ToggleSwitch } from '../../ground/kit/ToggleSwitch';
import { useAppStore } from '../../ground/store';
import { useWindowKeys } from '../../ground/useWindowKeys';
import { countByLabel, firstTestImage, optionText, testImageGroups } from './promptModel';
import { PromptTestCanvas } from './PromptTestCanvas';
import { runPromptTest, type TestOutcome } from './runPromptTest';

export interface PromptTestPanelProps {
  project: Project;
  /** Results by image id, kept by the tab while it is open. */
  results: ReadonlyMap<string, TestOutcome>;
  onResult: (imageId: string, outcome: TestOutcome) => void;
}

export function PromptTestPanel({ project, results, onResult }: PromptTestPanelProps) {
  const online = useAppStore((s) => s.online);
  const spent = useAppStore((s) => s.promptTestSpentUsd[project.id] ?? 0);
  const [chosen, setChosen] = useState<string | null>(() => firstTestImage(project));
  const [testing, setTesting] = useState(false);
  const [error, setError] = useState<AiErrorExplanation | null>(null);
  const [showMarks, setShowMarks] = useState(true);
  const [showTiles, setShowTiles] = useState(false);
  const groups = testImageGroups(project);
  const find = (id: string | null) =>
    project.trainingImages.find((i) => i.id === id) ?? project.analyses.flatMap((a) => a.images).find((i) => i.id === id);
  // A chosen image removed meanwhile gives way to the first one.
  const current = find(chosen) ? chosen : firstTestImage(project);
  const training = project.trainingImages.find((i) => i.id === current);
  const image = find(current);
  const providerName = getProvider(project.provider)?.name ?? 'el proveedor';
  const noLabels = project.labels.length === 0;
  const outcome = current ? results.get(current) : undefined;
  const ready = !testing && !!image && !noLabels;

  const test = async () => {
    if (!ready || !image) return;
    setTesting(true);
    setError(null);
    try {
      onResult(image.id, await runPromptTest(useAppStore.getState, image.id));
    } catch (err) {
      setError(explainAiError(err, providerName));
    } finally {
      setTesting(false);
    }
  };

  // Also while typing in the prompt's fields, so a change can be tried at once; never behind a dialog.
  useWindowKeys((e) => {
    if (e.key !== 'Enter' || !(e.ctrlKey || e.metaKey) || e.altKey) return;
    e.preventDefault();
    void test();
  });

  if (groups.length === 0) {
    return (
      <section className="panel pt-panel">
        <EmptyState
          icon="image"
          title="No hay imágenes para probar"
          body="Agregá fotos en Entrenamiento o en un análisis y volvé para ver cómo responde la IA con este prompt."
          action={
            <button type="button" className="btn btn-primary" onClick={() => useAppStore.getState().go({ kind: 'project', tab: 'training' })}>
              Ir a Entrenamiento
            </button>
          }
        />
      </section>
    );
  }

  const tiles = image ? tilesFor(project, image).length : 0;
  const counts = outcome ? countByLabel(outcome.result.detections) : null;
  const handCounts = training ? countByLabel(training.marks) : null;
  return (
    <section className="panel pt-panel pt-test" aria-label="Probar en una imagen">
      <div className="pt-panel-head">
        <span className="panel-title">Probar en una imagen</span>
        <span className="faint">Usa el prompt y los ejemplos actuales</span>
      </div>
      <div className="pt-test-row">
        <select
          className="select"
          aria-label="Imagen de prueba"
          value={current ?? ''}
          onChange={(e) => {
            setChosen(e.target.value);
            setError(null);
          }}
        >
          {groups.map((g) => (
            <optgroup key={g.name} label={g.name}>
              {g.options.map((o) => (
                <option key={o.id} value={o.id}>
                  {optionText(o, results.has(o.id))}
                </option>
              ))}
            </optgroup>
          ))}
        </select>
        <button
          type="button"
          className="btn btn-primary"
          disabled={!ready || !online}
          title={noLabels ? 'Primero creá etiquetas en Entrenamiento' : `Probar (${MOD_KEY_LABEL} Enter)`}
          onClick={() => void test()}
        >
          {testing ? (
            <>
              <span className="spinner" /> Probando…
            </>
          ) : outcome ? (
            'Volver a probar'
          ) : (
            'Probar'
          )}
          <Kbd>{MOD_KEY_LABEL} ↵</Kbd>
        </button>
      </div>
      {noLabels && (
        <div className="banner warn">
          No hay etiquetas todavía: la IA necesita saber qué buscar. Marcá algunas células en Entrenamiento y poneles una etiqueta.
        </div>
      )}
      {error && (
        <div className="banner danger" role="alert">
          <span>
            <b>{error.title}.</b> {error.body}
          </span>
          {error.settings && (
            <button type="button" className="btn btn-sm" onClick={() => useAppStore.getState().go({ kind: 'settings', from: 'project' })}>
              Configuración
            </button>
          )}
        </div>
      )}
      {image && (
        <PromptTestCanvas
          project={project}
          image={image}
          marks={training && showMarks ? training.marks : null}
          detections={outcome?.result.detections ?? null}
          showTiles={showTiles}
          testing={testing}
          providerName={providerName}
        />
      )}
      <div className="pt-test-facts">
        <strong data-test-count>{outcome ? pluralize(outcome.result.detections.length, 'detección', 'detecciones') : 'Sin resultado todavía'}</strong>
        {outcome && (
          <span className="muted" data-test-usage>
            {formatDuration(outcome.ms)} · {formatInt(outcome.usage.inputTokens)} tokens entrada · {formatInt(outcome.usage.outputTokens)} salida ·{' '}
            {outcome.usd === undefined ? 'precio desconocido' : formatUsd(outcome.usd)}
          </span>
        )}
        {tiles > 1 && (
          <label className="pt-switch" title={`Esta imagen se analiza en ${tiles} mosaicos`}>
            Ver mosaicos ({tiles}) <ToggleSwitch checked={showTiles} onChange={setShowTiles} label="Ver mosaicos" />
          </label>
        )}
        {training && (
          <label className="pt-switch">
            Mostrar mis marcas <ToggleSwitch checked={showMarks} onChange={setShowMarks} label="Mostrar mis marcas" />
          </label>
        )}
      </div>
      <div className="pt-spent faint" data-test-spent>
        Gastado en pruebas de este proyecto en esta sesión: {formatUsd(spent)}
      </div>
      <div className="pt-grid">
        {project.labels.map((l) => (
          <div key={l.id} className="pt-grid-cell">
            <span className="dot" style={{ background: l.color }} />
            <span className="ellipsis">{l.name}</span>
            <strong className="num">{counts ? formatInt(counts.get(l.id) ?? 0) : '–'}</strong>
            {handCounts && (
              <span className="faint num" title="Marcadas a mano en esta imagen">
                / {formatInt(handCounts.get(l.id) ?? 0)}
              </span>
            )}
          </div>
        ))}
      </div>
      {training && <p className="faint pt-note">IA / tus marcas. Las marcas a mano se ven punteadas para comparar.</p>}
    </section>
  );
}
